// SPDX-License-Identifier: AGPL-3.0-or-later
#include "tests/support/fixtures.h"
#include "tests/support/isolation.h"
#include "ui/shared/widgets.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QMouseEvent>
#include <QWheelEvent>

using namespace vantorel;

// Checks the image conversion, the number spinner and the zoomable image view through their
// visible results: pixels, label sizes, texts and emitted signals. Table-driven slots take their
// rows from the slot with the _data suffix. The view tests first show a view of known size, then
// set an image, then zoom, click or turn the wheel. Signal spies are attached after the set-up
// steps, so that they count just the emissions under test.
class WidgetsTest : public vantorel::IsolatedTest
{
    Q_OBJECT
private slots:
    void pixmap_keeps_rows_and_colours_data();
    void pixmap_keeps_rows_and_colours();

    void spinner_emit_rules_data();
    void spinner_emit_rules();
    void spinner_keeps_minus_on_the_left_in_right_to_left_windows();

    void view_fits_and_enlarges_small_images();
    void view_zoom_steps_are_additive_and_bounded();
    void view_renders_from_the_full_size_image();
    void view_set_and_clear_reset_the_shown_zoom();
    void view_wheel_zooms_and_never_scrolls_data();
    void view_wheel_zooms_and_never_scrolls();
    void view_reports_clicks_as_fractions();
};

// ---------------------------------------------------------------------------------------------

void WidgetsTest::pixmap_keeps_rows_and_colours_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<QImage>("expected_rgb");

    // 101 px: rows of 303 bytes, not a multiple of 4; a default stride would shear them.
    const QImage coords = coordinate_image(101, 7);
    QTest::newRow("odd width rgb") << coords << coords.convertToFormat(QImage::Format_RGB32);

    // Alpha is dropped without blending: a transparent pixel shows its stored colour.
    QImage alpha(5, 3, QImage::Format_ARGB32);
    // The hidden colour is stored unmixed at alpha 0, and one pixel has alpha 128. Blending with
    // any background would change either of them, so both must come out with their red, green and
    // blue untouched.
    alpha.fill(qRgba(200, 30, 60, 0));
    alpha.setPixel(1, 1, qRgba(10, 250, 90, 128));
    QImage alpha_expected(5, 3, QImage::Format_RGB32);
    alpha_expected.fill(qRgb(200, 30, 60));
    alpha_expected.setPixel(1, 1, qRgb(10, 250, 90));
    QTest::newRow("alpha dropped") << alpha << alpha_expected;

    QImage palette(3, 2, QImage::Format_Indexed8);
    // The third palette entry is green with alpha 0 and is expected as opaque green, as in the
    // alpha row above.
    palette.setColorTable({qRgb(255, 0, 0), qRgb(0, 0, 255), qRgba(0, 255, 0, 0)});
    // The second row mirrors the first, so rows that are swapped or read backwards show up as
    // wrong pixels.
    const uchar idx[2][3] = {{0, 1, 2}, {2, 1, 0}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            palette.setPixel(x, y, idx[y][x]);
    QImage palette_expected(3, 2, QImage::Format_RGB32);
    const QRgb pal_rgb[] = {qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(0, 255, 0)};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            palette_expected.setPixel(x, y, pal_rgb[idx[y][x]]);
    QTest::newRow("palette expanded") << palette << palette_expected;

    QImage grey(13, 2, QImage::Format_Grayscale8);
    for (int x = 0; x < 13; ++x) {
        // The largest value is 12 * 19 = 228, so it fits a byte; the second row runs the other
        // way, from 255 down to 27.
        grey.scanLine(0)[x] = uchar(x * 19);
        grey.scanLine(1)[x] = uchar(255 - x * 19);
    }
    QTest::newRow("greyscale odd width") << grey << grey.convertToFormat(QImage::Format_RGB32);
}

void WidgetsTest::pixmap_keeps_rows_and_colours()
{
    QFETCH(QImage, image);
    QFETCH(QImage, expected_rgb);
    const QPixmap pixmap = image_to_qpixmap(image);
    QCOMPARE(pixmap.size(), image.size());
    QVERIFY(!pixmap.hasAlphaChannel());
    // RGB32 reads back with full alpha on both sides, so whole pixel values can be compared
    // without masking.
    const QImage shown = pixmap.toImage().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixel(x, y) != expected_rgb.pixel(x, y))
                QFAIL(qPrintable(QString("pixel (%1, %2): %3 instead of %4").arg(x).arg(y)
                                     .arg(shown.pixel(x, y), 8, 16).arg(expected_rgb.pixel(x, y), 8, 16)));
}

// ---------------------------------------------------------------------------------------------

void WidgetsTest::spinner_emit_rules_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("action");   // "+", "-", "type:TEXT", "set:N"
    QTest::addColumn<int>("expected_value");
    QTest::addColumn<QList<int>>("expected_emits");
    QTest::addColumn<QString>("expected_text");

    QTest::newRow("plus") << 5 << "+" << 6 << QList<int>{6} << "6";
    QTest::newRow("minus") << 5 << "-" << 4 << QList<int>{4} << "4";
    QTest::newRow("plus at max still emits") << 200 << "+" << 200 << QList<int>{200} << "200";
    QTest::newRow("minus at min still emits") << 1 << "-" << 1 << QList<int>{1} << "1";
    // Clearing the field emits nothing, then "0" is clamped and emitted as 1. The text stays "0",
    // so that value and text differ until a later step.
    QTest::newRow("typing below min clamps, keeps text") << 5 << "type:0" << 1 << QList<int>{1} << "0";
    // Each key reports by itself: "4" gives 4 and "42" gives 42, hence two emissions.
    QTest::newRow("typing a number") << 5 << "type:42" << 42 << (QList<int>{4, 42}) << "42";
    QTest::newRow("clearing emits nothing") << 5 << "type:" << 5 << QList<int>{} << "";
    // The field's validator refuses a sign when the bounds are positive.
    QTest::newRow("lone sign emits nothing") << 5 << "type:-" << 5 << QList<int>{} << "";
    QTest::newRow("setValue clamps above") << 5 << "set:500" << 200 << QList<int>{200} << "200";
    QTest::newRow("setValue same value emits") << 5 << "set:5" << 5 << QList<int>{5} << "5";
    // The constructor keeps an out-of-range start; the first step clamps.
    QTest::newRow("unclamped start, plus") << 300 << "+" << 200 << QList<int>{200} << "200";
}

// Every row starts from a spinner bounded to 1..200 and checks three things together: the
// emissions in order, the final value and the text in the field.
void WidgetsTest::spinner_emit_rules()
{
    QFETCH(int, start);
    QFETCH(QString, action);
    QFETCH(int, expected_value);
    QFETCH(QList<int>, expected_emits);
    QFETCH(QString, expected_text);

    NumberSpinner spinner(start, 1, 200);
    QCOMPARE(spinner.value(), start);
    // The spy is attached after construction, so it sees what the action emits and nothing from
    // the constructor.
    QSignalSpy spy(&spinner, &NumberSpinner::valueChanged);
    if (action == "+") {
        QTest::mouseClick(spinner.plus_btn, Qt::LeftButton);
    } else if (action == "-") {
        QTest::mouseClick(spinner.minus_btn, Qt::LeftButton);
    } else if (action.startsWith("type:")) {
        // What the user does: clear the field, then type key by key (textEdited fires per key,
        // so the emits of the whole sequence are checked).
        spinner.line_edit->selectAll();
        QTest::keyClick(spinner.line_edit, Qt::Key_Backspace);
        // mid(5) cuts off "type:". With nothing after it no key is typed, and the row tests the
        // clearing alone.
        QTest::keyClicks(spinner.line_edit, action.mid(5));
    } else if (action.startsWith("set:")) {
        spinner.setValue(action.mid(4).toInt());
    }
    QList<int> emits;
    // A spy holds one argument list per emission; the first argument is the new value.
    for (const QList<QVariant>& args : spy)
        emits << args.at(0).toInt();
    QCOMPARE(emits, expected_emits);
    QCOMPARE(spinner.value(), expected_value);
    QCOMPARE(spinner.line_edit->text(), expected_text);
}

// The direction is inherited from the window and would mirror a plain horizontal layout, putting
// the minus button on the right.
void WidgetsTest::spinner_keeps_minus_on_the_left_in_right_to_left_windows()
{
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    auto* spinner = new NumberSpinner(3, 1, 9, &window);
    window.resize(200, 40);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(spinner->minus_btn->x() < spinner->line_edit->x());
    QVERIFY(spinner->line_edit->x() < spinner->plus_btn->x());
    // The parts keep these sizes although the window is 200 x 40, so they do not stretch with the
    // space around them.
    QCOMPARE(spinner->minus_btn->size(), QSize(22, 26));
    QCOMPARE(spinner->line_edit->size(), QSize(30, 26));
}

// ---------------------------------------------------------------------------------------------

namespace {

// A view whose viewport is exactly vw x vh.
void size_viewport(ZoomableImageView& view, int vw, int vh)
{
    // A frame or a scroll bar would take its width from the viewport. Without them the viewport
    // equals the view's size and stays so at every zoom, which the exact label sizes in the tests
    // rely on.
    view.setFrameShape(QFrame::NoFrame);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.resize(vw, vh);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.viewport()->size(), QSize(vw, vh));
}

// A press at an exact position, (0, 0) included (QTest reads a null point as the centre).
void press(QWidget* widget, QPointF pos, Qt::MouseButton button = Qt::LeftButton)
{
    // The position is local to the widget and the global one is derived from it. sendEvent()
    // delivers at once, so a spy can be read right after the call.
    QMouseEvent event(QEvent::MouseButtonPress, pos, widget->mapToGlobal(pos), button, button,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

}  // namespace

void WidgetsTest::view_fits_and_enlarges_small_images()
{
    ZoomableImageView view;
    size_viewport(view, 400, 400);
    view.set_image(solid_image(100, 50, Qt::red));
    // The fit uses the smaller of the two ratios: min(400 / 100, 400 / 50) = 4, so 100 x 50 is
    // shown at 400 x 200. Centred, it covers rows 100 to 299, and QRect rounds the centre down to
    // 199.
    QCOMPARE(view.image_label->size(), QSize(400, 200));
    // Centred in the viewport.
    QCOMPARE(view.image_label->geometry().center().y(), 199);
    // A large image shrinks by the same rule: min(0.4, 0.1) = 0.1 gives 100 x 400.
    view.set_image(solid_image(1000, 4000, Qt::red));
    QCOMPARE(view.image_label->size(), QSize(100, 400));
}

void WidgetsTest::view_zoom_steps_are_additive_and_bounded()
{
    ZoomableImageView view;
    size_viewport(view, 200, 200);
    view.set_image(solid_image(100, 100, Qt::blue));
    QSignalSpy spy(&view, &ZoomableImageView::zoomChanged);

    // 300 steps of 0.01 lead from 1.0 to nominally 4.0. The check after the loop uses a plain
    // comparison because QCOMPARE on doubles is fuzzy and would accept the rounding gap as equal.
    for (int i = 0; i < 300; ++i)
        view.zoom_in();
    QVERIFY(view.zoom() < 4.0);   // accumulated 0.01 steps stay a hair short
    // Step 301 would pass 4.0 and is cut back to it; step 302 changes nothing but still emits,
    // which makes the count 302.
    view.zoom_in();
    QCOMPARE(view.zoom(), 4.0);
    view.zoom_in();
    QCOMPARE(view.zoom(), 4.0);
    QCOMPARE(spy.count(), 302);
    QCOMPARE(spy.last().at(0).toDouble(), 4.0);   // emitted at the bound too
    // At zoom 1.0 the square fills the 200-pixel viewport, so the label is 4 * 200 = 800 pixels
    // wide.
    QCOMPARE(view.image_label->size(), QSize(800, 800));

    view.zoom_reset();
    QCOMPARE(view.zoom(), 1.0);
    // 75 steps of 0.01 lead from 1.0 to the lower bound of 0.25, where the label is 0.25 * 200 =
    // 50 pixels wide.
    for (int i = 0; i < 75; ++i)
        view.zoom_out();
    QCOMPARE(view.zoom(), 0.25);
    view.zoom_out();
    QCOMPARE(view.zoom(), 0.25);
    QCOMPARE(spy.last().at(0).toDouble(), 0.25);
    QCOMPARE(view.image_label->size(), QSize(50, 50));

    // On an empty view the factor still moves and is reported, but nothing is drawn.
    view.clear_image("x");
    // Clearing the image emits too, so the spy is emptied before the one step that is counted.
    // That step gives 0.25 + 0.01 = 0.26, which shows that clearing left the factor alone.
    spy.clear();
    view.zoom_in();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.last().at(0).toDouble(), 0.26);
    QCOMPARE(view.image_label->text(), QString("x"));
}

void WidgetsTest::view_renders_from_the_full_size_image()
{
    // Fine detail that a scaled-down-then-up copy would lose.
    ZoomableImageView view;
    size_viewport(view, 300, 300);
    // The image has the size of the viewport, so it is shown at scale 1 and keeps its detail.
    view.set_image(coordinate_image(300, 300));
    const QImage first = view.image_label->pixmap().toImage();
    for (int i = 0; i < 75; ++i)
        view.zoom_out();
    view.zoom_reset();
    // Zooming out to 0.25 leaves a pixmap of 75 x 75. Had the view enlarged that one on reset, the
    // pixels would no longer equal the first picture.
    QCOMPARE(view.image_label->pixmap().toImage(), first);
}

void WidgetsTest::view_set_and_clear_reset_the_shown_zoom()
{
    ZoomableImageView view;
    size_viewport(view, 400, 400);
    view.set_image(solid_image(100, 50, Qt::red));
    for (int i = 0; i < 50; ++i)
        view.zoom_in();
    // 50 steps reach 1.5, so the fitted size of 400 x 200 grows to 600 x 300.
    QCOMPARE(view.image_label->size(), QSize(600, 300));

    QSignalSpy spy(&view, &ZoomableImageView::zoomChanged);
    view.set_image(solid_image(50, 100, Qt::green));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.last().at(0).toDouble(), 1.0);
    QCOMPARE(view.zoom(), 1.0);
    // The new image is fitted afresh, min(400 / 50, 400 / 100) = 4, with nothing left of the
    // earlier 1.5.
    QCOMPARE(view.image_label->size(), QSize(200, 400));

    view.zoom_in();
    view.clear_image("لم يتم تحميل صورة");
    // The signal carries 1.0 for an empty view, while zoom() below still returns the stored
    // factor.
    QCOMPARE(spy.last().at(0).toDouble(), 1.0);
    QCOMPARE(view.zoom(), 1.01);   // left as it was; the next image resets it
    QVERIFY(!view.has_image());
    QVERIFY(view.image_label->pixmap().isNull());
    QCOMPARE(view.image_label->text(), QString("لم يتم تحميل صورة"));
}

void WidgetsTest::view_wheel_zooms_and_never_scrolls_data()
{
    QTest::addColumn<QPoint>("angle_delta");
    QTest::addColumn<double>("expected_zoom");
    // The rows fix the rule that a vertical delta above zero zooms in and everything else zooms
    // out, a zero or purely horizontal delta included.
    QTest::newRow("up zooms in") << QPoint(0, 120) << 1.01;
    QTest::newRow("down zooms out") << QPoint(0, -120) << 0.99;
    QTest::newRow("zero zooms out") << QPoint(0, 0) << 0.99;
    QTest::newRow("horizontal only zooms out") << QPoint(120, 0) << 0.99;
}

void WidgetsTest::view_wheel_zooms_and_never_scrolls()
{
    QFETCH(QPoint, angle_delta);
    QFETCH(double, expected_zoom);
    ZoomableImageView view;
    // size_viewport() is not used here because it turns the scroll bars off, and this test needs
    // bars that could move.
    view.resize(200, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.set_image(solid_image(100, 100, Qt::blue));
    for (int i = 0; i < 100; ++i)   // 2.0: scroll bars in both directions
        view.zoom_in();
    const int v0 = view.verticalScrollBar()->value();
    const int h0 = view.horizontalScrollBar()->value();
    const double before = view.zoom();

    const QPointF pos(50, 50);
    QWheelEvent wheel(pos, view.viewport()->mapToGlobal(pos), QPoint(), angle_delta, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // Sent where an ignored wheel over the image ends up: the view's viewport.
    QApplication::sendEvent(view.viewport(), &wheel);
    // An accepted wheel event is not passed on to a parent widget, which might scroll in turn.
    QVERIFY(wheel.isAccepted());
    // The table states the result for a start at 1.0. Here the start is about 2.0, so just the
    // difference is applied: 1.01 - 1.0 adds 0.01.
    QCOMPARE(view.zoom(), before + (expected_zoom - 1.0));
    QCOMPARE(view.verticalScrollBar()->value(), v0);
    QCOMPARE(view.horizontalScrollBar()->value(), h0);
}

void WidgetsTest::view_reports_clicks_as_fractions()
{
    ZoomableImageView view;
    size_viewport(view, 400, 400);
    QSignalSpy spy(&view, &ZoomableImageView::imageClicked);

    press(view.image_label, QPointF(10, 10));   // nothing shown yet
    QCOMPARE(spy.count(), 0);

    view.set_image(solid_image(100, 50, Qt::red));   // shown at 400 x 200, centred
    // Positions are local to the label and are divided by its shown size, not by the image's own:
    // (100, 150) on 400 x 200 gives 0.25 and 0.75. The right button is reported like the left one.
    press(view.image_label, QPointF(0, 0));
    press(view.image_label, QPointF(100, 150), Qt::RightButton);
    press(view.image_label, QPointF(399, 199));
    QCOMPARE(spy.count(), 3);
    QCOMPARE(spy.at(0).at(0).toDouble(), 0.0);
    QCOMPARE(spy.at(0).at(1).toDouble(), 0.0);
    QCOMPARE(spy.at(1).at(0).toDouble(), 0.25);
    QCOMPARE(spy.at(1).at(1).toDouble(), 0.75);
    // The last pixel gives 399 / 400, so a press inside the label stays below 1.0.
    QCOMPARE(spy.at(2).at(0).toDouble(), 399.0 / 400);
    QCOMPARE(spy.at(2).at(1).toDouble(), 199.0 / 200);

    // The empty band above and below the centred image belongs to the viewport: no report.
    press(view.viewport(), QPointF(200, 20));
    // The image covers rows 100 to 299 of the viewport, so y = 20 and y = 390 both miss it and the
    // count stays at 3.
    press(view.viewport(), QPointF(200, 390));
    QCOMPARE(spy.count(), 3);
}

QTEST_MAIN(WidgetsTest)
#include "widgets_test.moc"
