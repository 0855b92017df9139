// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/base/errors.h"
#include "tests/support/fixtures.h"
#include "tests/support/isolation.h"
#include "ui/main/split_zone_widget.h"

#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

using namespace vantorel;

namespace {

// Delivers the event straight to the target and returns once it is handled, so a test can check
// the result on its next line. The position is in the target's own coordinates and keeps its
// fraction, which the 291.9 and 292.0 rows rely on.
void send_mouse(QWidget* target, QEvent::Type type, QPointF pos)
{
    // Follows Qt's convention: buttons() is the state after the event, so a release reports none
    // held, while a move reports the left button held but no button() as its cause.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, pos, target->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

// Two moves stand between press and release, the first halfway: from x = 300 to x = 180 the target
// sees 300, 240, 180 and a release at 180. Tests can therefore tell a signal sent once per drag
// from one sent per move.
void drag(QWidget* target, QPointF from, QPointF to)
{
    send_mouse(target, QEvent::MouseButtonPress, from);
    send_mouse(target, QEvent::MouseMove, (from + to) / 2);
    send_mouse(target, QEvent::MouseMove, to);
    send_mouse(target, QEvent::MouseButtonRelease, to);
}

}  // namespace

// The image files are written once and shared by the tests, which only read them. Each test builds
// its own preview, so ratio, zoom and pan never carry over from one to the next.
class SplitZonePreviewTest : public vantorel::IsolatedTest
{
    Q_OBJECT

private:
    TempDir dir_;
    QString wide_path_;     // 800 x 200: overflows a square zone sideways at crop to fill
    QString tall_path_;     // 300 x 600
    QString big_path_;      // 3200 x 1000, larger than the kept copy
    QString small_path_;    // 100 x 50

    // A preview whose render is 600 x 300 (a 20 x 10 cm canvas in a 604 x 404 widget), showing
    // both images, so that a ratio of 0.5 puts the divider at x = 300.
    std::unique_ptr<SplitZonePreview> make_preview(bool mirror = false,
                                                   SplitDirection direction = SplitDirection::Vertical)
    {
        auto preview = std::make_unique<SplitZonePreview>();
        preview->resize(604, 404);
        preview->show();
        preview->set_canvas_size(20.0, 10.0);
        preview->set_direction(direction);
        preview->set_mirror(mirror);
        preview->set_zone_image(Zone::A, wide_path_);
        preview->set_zone_image(Zone::B, tall_path_);
        return preview;
    }

private slots:
    void initTestCase()
    {
        // A failure in initTestCase() keeps the test functions from running, so none of them meets
        // a missing image.
        QVERIFY(dir_.ok());
        wide_path_ = save_image(solid_image(800, 200, Qt::red), dir_.file("عريضة wide.png"));
        tall_path_ = save_image(solid_image(300, 600, Qt::blue), dir_.file("tall.jpg"), 95);
        big_path_ = save_image(coordinate_image(3200, 1000), dir_.file("big.png"));
        small_path_ = save_image(solid_image(100, 50, Qt::green), dir_.file("small.png"));
    }

    void render_size_fits_the_widget_data()
    {
        QTest::addColumn<QSize>("widget");
        QTest::addColumn<QSizeF>("canvas_cm");
        QTest::addColumn<QSize>("render");
        // The expected sizes leave 4 px of the widget free each way: 604 x 404 gives 600 x 400,
        // into which a 20 x 10 canvas fits as 600 x 300 and a 10 x 20 one as 200 x 400. The floor
        // applies to each side by itself, so the tiny widget's 100 x 50 no longer has the canvas's
        // 10 to 1 shape.
        QTest::newRow("wide canvas, full width") << QSize(604, 404) << QSizeF(20, 10) << QSize(600, 300);
        QTest::newRow("tall canvas, full height") << QSize(604, 404) << QSizeF(10, 20) << QSize(200, 400);
        QTest::newRow("tiny widget, floor of 100 and 50") << QSize(30, 30) << QSizeF(10, 1) << QSize(100, 50);
        QTest::newRow("zero height canvas is square") << QSize(304, 204) << QSizeF(10, 0) << QSize(200, 200);
    }
    void render_size_fits_the_widget()
    {
        QFETCH(QSize, widget);
        QFETCH(QSizeF, canvas_cm);
        QFETCH(QSize, render);
        SplitZonePreview preview;
        preview.resize(widget);
        preview.set_canvas_size(canvas_cm.width(), canvas_cm.height());
        QCOMPARE(preview.render_size(), render);
    }

    void press_near_the_line_grabs_the_handle_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<bool>("handle");
        QTest::addColumn<Zone>("zone");   // the zone panned, where the press is not on the handle
        // The handle reaches 8 px to either side of the line at x = 300, both ends included: 292
        // and 308 grab it, 291.9 and 308.1 pan the zone beneath.
        QTest::newRow("left edge of the band") << 292.0 << true << Zone::A;
        QTest::newRow("right edge of the band") << 308.0 << true << Zone::A;
        QTest::newRow("just left of the band") << 291.9 << false << Zone::A;
        QTest::newRow("just right of the band") << 308.1 << false << Zone::B;
    }
    void press_near_the_line_grabs_the_handle()
    {
        QFETCH(double, x);
        QFETCH(bool, handle);
        QFETCH(Zone, zone);
        auto preview = make_preview();
        // The x values of the rows hold only for this render size, so a change of layout fails
        // here first.
        QCOMPARE(*preview->_last_render_size, QSize(600, 300));
        QSignalSpy divider(preview.get(), &SplitZonePreview::dividerReleased);
        QSignalSpy pan(preview.get(), &SplitZonePreview::zonePanReleased);

        send_mouse(preview->label, QEvent::MouseButtonPress, QPointF(x, 150));
        // A press starts either a divider drag or a pan, never both.
        QCOMPARE(preview->label->divider_dragging, handle);
        QCOMPARE(preview->label->pan_dragging, !handle);
        if (handle)   // the divider jumps to the pointer
            QCOMPARE(preview->split_ratio, x / 600);
        else
            QCOMPARE(preview->split_ratio, 0.5);
        // No move comes between press and release, yet the matching signal is still expected once,
        // even for a pan that went nowhere.
        send_mouse(preview->label, QEvent::MouseButtonRelease, QPointF(x, 150));
        QCOMPARE(preview->label->divider_dragging, false);
        QCOMPARE(preview->label->pan_dragging, false);
        QCOMPARE(divider.count(), handle ? 1 : 0);
        QCOMPARE(pan.count(), handle ? 0 : 1);
        // On the handle rows the pan spy is empty, so at(0) may be read only here.
        if (!handle)
            QCOMPARE(pan.at(0).at(0).value<Zone>(), zone);
    }

    void mirrored_preview_puts_zone_a_on_the_right()
    {
        auto preview = make_preview(true);
        QVERIFY(preview->zone_at(QPointF(450, 150)) == Zone::A);
        QVERIFY(preview->zone_at(QPointF(150, 150)) == Zone::B);
        // x = 601 is past the 600 px render, and a point outside it belongs to no zone.
        QVERIFY(!preview->zone_at(QPointF(601, 150)));
        QSignalSpy released(preview.get(), &SplitZonePreview::dividerReleased);
        drag(preview->label, QPointF(300, 100), QPointF(180, 100));   // 30 % from the left
        // In the mirrored view the ratio counts from the right: 1 - 180 / 600 = 0.7.
        QCOMPARE(preview->split_ratio, 0.7);
        QCOMPARE(released.count(), 1);
        QCOMPARE(released.at(0).at(0).toDouble(), 0.7);
        // The bar is drawn where zone A (the right 70 %) begins: the line at x = 180.
        const QImage shown = preview->label->pixmap().toImage();
        // y = 20 keeps clear of the grip at mid-height. The pixel at x = 300 then shows that the
        // line has left its old place.
        QCOMPARE(QColor(shown.pixel(180, 20)), DIVIDER_COLOR);
        QVERIFY(QColor(shown.pixel(300, 20)) != DIVIDER_COLOR);
        // Zone A's red shows right of the bar, zone B's blue left of it.
        QCOMPARE(qRed(shown.pixel(595, 150)) > 200 && qBlue(shown.pixel(595, 150)) < 60, true);
        // Zone B's picture is a JPEG, which need not give back the exact blue, hence thresholds.
        // The red at x = 595 also needs zone A's zoom to have risen with its width: at 420 px the
        // image fits at 420 / 1200 = 0.35, while at the old 0.25 it would be 300 px wide and end
        // short of that pixel.
        QCOMPARE(qBlue(shown.pixel(90, 150)) > 200 && qRed(shown.pixel(90, 150)) < 60, true);
    }

    void overlay_marks_the_line_bar_and_grip()
    {
        auto preview = make_preview();
        const QImage shown = preview->label->pixmap().toImage();
        QCOMPARE(shown.size(), QSize(600, 300));
        // The label is as large as the render, not the widget, so mouse positions on it are render
        // pixels without any offset.
        QCOMPARE(preview->label->size(), QSize(600, 300));
        QCOMPARE(QColor(shown.pixel(300, 5)), DIVIDER_COLOR);
        QCOMPARE(QColor(shown.pixel(300, 295)), DIVIDER_COLOR);
        // The bar blends its dark colour over the image; beyond it the image is untouched.
        const QColor bar(shown.pixel(294, 150));
        QVERIFY(bar.red() < 60 && bar.green() < 60 && bar.blue() < 60);
        // Fitted whole, the wide image is 300 x 75 and centred, covering about y = 112 to 187, so
        // y = 150 lies on it. The bar covers x = 294 but not x = 290.
        QCOMPARE(QColor(shown.pixel(290, 150)), QColor(Qt::red));
        QCOMPARE(QColor(shown.pixel(450, 280)).blue() > 200, true);
        QCOMPARE(QColor(shown.pixel(300, 164)).lightness() > 200, true);   // lower grip dot
        // 7 px below the centre lies between the grip's dots, where the line shows through.
        QCOMPARE(QColor(shown.pixel(300, 157)), DIVIDER_COLOR);

        // The new direction must be drawn by the time the call returns, as the pixmap is read at
        // once. The line now runs along y = 150, and both samples are far from the grip in the
        // middle.
        preview->set_direction(SplitDirection::Horizontal);
        const QImage across = preview->label->pixmap().toImage();
        QCOMPARE(QColor(across.pixel(10, 150)), DIVIDER_COLOR);
        QCOMPARE(QColor(across.pixel(590, 150)), DIVIDER_COLOR);
    }

    void drags_past_the_edges_stop_at_the_bounds_data()
    {
        QTest::addColumn<SplitDirection>("direction");
        QTest::addColumn<bool>("mirror");
        QTest::addColumn<QPointF>("handle");
        QTest::addColumn<QPointF>("beyond");
        QTest::addColumn<double>("ratio");
        // Without the bounds the pointer would give -80 / 600, about -0.13, here and 900 / 600 =
        // 1.5 in the next row.
        QTest::newRow("left edge") << SplitDirection::Vertical << false << QPointF(300, 150) << QPointF(-80, 150) << 0.05;
        QTest::newRow("right edge") << SplitDirection::Vertical << false << QPointF(300, 150) << QPointF(900, 150) << 0.95;
        QTest::newRow("top edge") << SplitDirection::Horizontal << false << QPointF(300, 150) << QPointF(300, -40) << 0.05;
        QTest::newRow("bottom edge") << SplitDirection::Horizontal << false << QPointF(300, 150) << QPointF(300, 500) << 0.95;
        // The same drag as in the first row: the left edge is 0.05 from the left, and mirrored
        // that is 1 - 0.05 = 0.95.
        QTest::newRow("left edge, mirrored") << SplitDirection::Vertical << true << QPointF(300, 150) << QPointF(-80, 150) << 0.95;
    }
    void drags_past_the_edges_stop_at_the_bounds()
    {
        QFETCH(SplitDirection, direction);
        QFETCH(bool, mirror);
        QFETCH(QPointF, handle);
        QFETCH(QPointF, beyond);
        QFETCH(double, ratio);
        // The drag starts at (300, 150), the centre of the render, which lies on the line in
        // either direction at the starting ratio of 0.5.
        auto preview = make_preview(mirror, direction);
        QSignalSpy released(preview.get(), &SplitZonePreview::dividerReleased);
        drag(preview->label, handle, beyond);
        QCOMPARE(preview->split_ratio, ratio);
        QCOMPARE(released.count(), 1);
        // The signal carries the bounded ratio, not the pointer's raw position.
        QCOMPARE(released.at(0).at(0).toDouble(), ratio);
    }

    void pan_follows_the_pointer_data()
    {
        QTest::addColumn<bool>("mirror");
        QTest::addColumn<QPointF>("from");
        QTest::addColumn<double>("pan_x");
        // Zone A is 300 x 300 and its 800 x 200 image, cropped to fill, is 1200 x 300: a drag of
        // 30 px slides the window by 30 / 900 of its travel; vertically it fits exactly.
        QTest::newRow("to the right lowers pan_x") << false << QPointF(100, 150) << 0.5 - 30.0 / 900;
        // Mirrored, zone A lies right of x = 300, so the drag starts at 450, and the same 30 px
        // count the other way: 0.5 + 0.033.
        QTest::newRow("mirrored, to the right raises it") << true << QPointF(450, 150) << 0.5 + 30.0 / 900;
    }
    void pan_follows_the_pointer()
    {
        QFETCH(bool, mirror);
        QFETCH(QPointF, from);
        QFETCH(double, pan_x);
        auto preview = make_preview(mirror);
        // A new image starts at 0.25, where it has no sideways travel. At 1.0 it fills the zone
        // and overflows by 1200 - 300 = 900 px, the divisor in the rows; refresh() renders with
        // the zoom written straight into the field.
        preview->zone_zoom[Zone::A] = 1.0;
        preview->refresh();
        QSignalSpy released(preview.get(), &SplitZonePreview::zonePanReleased);
        drag(preview->label, from, from + QPointF(30, 25));
        QCOMPARE(preview->zone_pan[Zone::A].x, pan_x);
        // At this zoom the image is exactly as high as the zone, so the 25 px downwards change
        // nothing.
        QCOMPARE(preview->zone_pan[Zone::A].y, 0.5);
        QCOMPARE(released.count(), 1);
        QCOMPARE(released.at(0).at(0).value<Zone>(), Zone::A);

        // Far beyond the travel the pan stops at its bound.
        drag(preview->label, from, from + QPointF(-5000, 0));
        // Leftwards raises the pan in the plain view and lowers it in the mirrored one, so each
        // ends at the opposite bound.
        QCOMPARE(preview->zone_pan[Zone::A].x, mirror ? 0.0 : 1.0);
    }

    void zoom_steps_stop_exactly_at_the_limits()
    {
        auto preview = make_preview();
        // A new image shows fitted whole: zone A (300 x 300) with an 800 x 200 image fits at 1/4.
        const double fit = preview->get_zoom_min(Zone::A);
        // Zoom 1.0 fills the zone: 200 px scaled to 300 makes the image 1200 px wide, and the
        // whole of it fits at 300 / 1200.
        QCOMPARE(fit, 0.25);
        QCOMPARE(preview->zone_zoom[Zone::A], fit);
        // A step is 0.01, so 0.25 to 4.0 takes 375 steps; 500 run well past the limit, in both
        // directions.
        for (int i = 0; i < 500; ++i)
            preview->zoom_in(Zone::A);
        QCOMPARE(preview->zone_zoom[Zone::A], 4.0);
        for (int i = 0; i < 500; ++i)
            preview->zoom_out(Zone::A);
        QCOMPARE(preview->zone_zoom[Zone::A], fit);

        preview->zoom_in(Zone::B);
        const double b_zoom = preview->zone_zoom[Zone::B];
        // Zone B's 300 x 600 image fills its 300 x 300 zone at full size and fits at 0.5, so one
        // step gives 0.51.
        QCOMPARE(b_zoom, preview->get_zoom_min(Zone::B) + 0.01);
        // A reset returns to the fit zoom and the centred pan.
        preview->zone_pan[Zone::B] = {0.1, 0.9};
        preview->zoom_reset(Zone::B);
        QCOMPARE(preview->zone_zoom[Zone::B], preview->get_zoom_min(Zone::B));
        QCOMPARE(preview->zone_pan[Zone::B].x, 0.5);
        QCOMPARE(preview->zone_pan[Zone::B].y, 0.5);
    }

    void moving_the_divider_only_raises_a_zoom_to_its_new_minimum()
    {
        auto preview = make_preview();
        QCOMPARE(preview->zone_zoom[Zone::A], 0.25);
        // The zone's height decides the filling size at each width used here, so the image stays
        // 1200 px wide at zoom 1.0 and the minimum is the zone's width / 1200: 150 gives 0.125,
        // 480 gives 0.4.
        preview->set_split_ratio(0.25);   // zone A 150 x 300: the wide image now fits at 1/8
        QCOMPARE(preview->zone_zoom[Zone::A], 0.25);
        preview->set_split_ratio(0.8);    // zone A 480 x 300: its fit zoom rises to 0.4
        QCOMPARE(preview->zone_zoom[Zone::A], 0.4);
    }

    void one_image_shows_the_prompt_and_ignores_the_mouse()
    {
        SplitZonePreview preview;
        preview.resize(604, 404);
        preview.show();
        preview.set_canvas_size(20, 10);
        preview.set_zone_image(Zone::A, wide_path_);
        QCOMPARE(preview.label->text(), QString("ارفع صورتين لرؤية المعاينة"));
        QVERIFY(preview.label->pixmap().isNull());
        // The render size stays empty until both zones have an image.
        QVERIFY(!preview._last_render_size);
        QSignalSpy divider(&preview, &SplitZonePreview::dividerReleased);
        QSignalSpy pan(&preview, &SplitZonePreview::zonePanReleased);
        // The first point is where the handle would be with two images; the other two would pan
        // zone A.
        for (const QPointF p : {QPointF(300, 150), QPointF(100, 100), QPointF(10, 10)})
            drag(preview.label, p, p + QPointF(40, 0));
        QCOMPARE(preview.split_ratio, 0.5);
        QCOMPARE(preview.zone_pan[Zone::A].x, 0.5);
        QCOMPARE(divider.count() + pan.count(), 0);
        // Zoom calls still store a value; with nothing rendered the minimum is 1.0.
        preview.zoom_out(Zone::A);
        QCOMPARE(preview.zone_zoom[Zone::A], 1.0);
        preview.zoom_in(Zone::B);
        // One step of 0.01 ends at -0.99, so a zone without an image starts from -1, and zooming
        // in does not lift it to the minimum.
        QCOMPARE(preview.zone_zoom[Zone::B], -0.99);
    }

    void keeps_copies_of_at_most_1600_pixels()
    {
        SplitZonePreview preview;
        preview.set_zone_image(Zone::A, big_path_);
        preview.set_zone_image(Zone::B, small_path_);
        // The longer side is brought down to 1600 and the other follows: 3200 x 1000 is halved. A
        // smaller image keeps its size and is not enlarged.
        QCOMPARE(preview.zone_images[Zone::A].size(), QSize(1600, 500));
        QCOMPARE(preview.zone_images[Zone::B].size(), QSize(100, 50));
    }

    void an_unreadable_file_leaves_the_zone_as_it_was()
    {
        auto preview = make_preview();
        // Moves the zoom off the fitted 0.25, so that a failed load which fitted the zone again
        // would be noticed.
        preview->zoom_in(Zone::A);
        const double zoom = preview->zone_zoom[Zone::A];
        QFile junk(dir_.file("junk.png"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not an image");
        // Closing writes out the buffered bytes before the preview reads the file.
        junk.close();
        // One file exists but cannot be decoded, the other does not exist; both must raise the
        // same error type and leave image, zoom and render in place.
        for (const QString& path : {junk.fileName(), dir_.file("missing.png")}) {
            QVERIFY_THROWS_EXCEPTION(ImageError, preview->set_zone_image(Zone::A, path));
            QCOMPARE(preview->zone_images[Zone::A].size(), QSize(800, 200));
            QCOMPARE(preview->zone_zoom[Zone::A], zoom);
            QVERIFY(preview->_last_render_size.has_value());
        }
    }
};

QTEST_MAIN(SplitZonePreviewTest)
#include "split_zone_widget_test.moc"
