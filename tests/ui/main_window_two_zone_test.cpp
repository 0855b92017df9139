// SPDX-License-Identifier: AGPL-3.0-or-later
// The main window's two-zone mode, offscreen, driven through its widgets: the switch, the zone
// pickers (their file dialog answered by the test responder), the divider and pans dragged in the
// split preview, the zoom buttons, print and save. Every test runs on a fresh user data folder
// seeded from the template, plus a locked 20 x 10 cm product.
#include "core/store/presets.h"
#include "core/store/printer_settings.h"
#include "core/base/errors.h"
#include "core/base/units.h"
#include "tests/support/fixtures.h"
#include "tests/support/isolation.h"
#include "tests/support/main_window_widgets.h"
#include "tests/support/print_output.h"
#include "ui/shared/dialogs.h"
#include "ui/main/main_window.h"
#include "ui/main/split_zone_widget.h"
#include "ui/shared/upload_box.h"
#include "ui/shared/widgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorSpace>
#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QTest>

#include <cmath>
#include <memory>

using namespace vantorel;

namespace {

// The tests compare NO_IMAGE with the whole status text, but UNREADABLE only as a prefix, because
// the window appends further text after the colon.
const QString NO_IMAGE = "الرجاء رفع صورة أولاً";
const QString UNREADABLE = "تعذّرت قراءة الصورة: ";

// Hands the widget a synthetic left-button event. sendEvent runs the handler before it returns, so
// a test can check the result on the next line without spinning the event loop. Positions are in
// the target's own coordinates.
void send_mouse(QWidget* target, QEvent::Type type, QPointF pos)
{
    // Follows Qt's convention for mouse events: buttons is the state after the event, so it is
    // empty on release, while button names what changed, so a move has none even though the left
    // button is still held down.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, pos, target->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

// The whole distance arrives in a single move, with no steps in between. The end point may lie
// outside the widget, which a real drag also allows once the button is held.
void drag(QWidget* target, QPointF from, QPointF to)
{
    send_mouse(target, QEvent::MouseButtonPress, from);
    send_mouse(target, QEvent::MouseMove, to);
    send_mouse(target, QEvent::MouseButtonRelease, to);
}

}  // namespace

class MainWindowTwoZoneTest : public vantorel::IsolatedTest
{
    Q_OBJECT
private slots:
    // Set for the whole application before the first window is built, since the layout checks
    // expect zone A's controls to the right of zone B's.
    void initTestCase() { QApplication::setLayoutDirection(Qt::RightToLeft); }
    void init();
    void cleanup();

    void switch_shows_the_two_zone_pages();
    void one_zone_only_asks_for_both_images();
    void released_ratio_sizes_each_zone_warning_data();
    void released_ratio_sizes_each_zone_warning();
    void flexible_a4_is_never_turned();
    void mirrored_print_puts_zone_a_on_the_right();
    void print_follows_the_preview_framing();
    void direction_button_toggles();
    void zoom_buttons_show_the_zone_zoom();
    void switching_modes_keeps_both_designs();
    void unreadable_zone_image_leaves_the_zone();
    void save_writes_the_product_sized_pdf();
    void save_through_a_profile_takes_each_zone_from_its_own();
    void screenshot();

private:
    // Writes the picture into the test's temporary folder and returns its path. The name matters
    // where a test checks the zone box, which displays it.
    QString image(const QImage& img, const QString& name) { return save_image(img, dir->file(name)); }
    void pick(UploadBox* box, const QString& path);
    void select(const QString& key);
    void two_zone_on() { ui->two_zone_checkbox->setChecked(true); }
    // Drags the divider handle to `ratio` of the canvas and releases it there.
    void release_divider_at(double ratio);
    QString status() const { return shown(ui->status_label->text()); }

    // Declared in the order they are built; each later member leans on an earlier one, so cleanup
    // resets them in reverse.
    std::unique_ptr<ScopedAppData> appdata;
    std::unique_ptr<TempDir> dir;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MainWindowWidgets> ui;
};

void MainWindowTwoZoneTest::init()
{
    // The scoped data folder has to exist before anything below loads or saves presets, and before
    // the window is built.
    appdata = std::make_unique<ScopedAppData>();
    _init_user_data();
    PresetMap presets = load_presets();
    Preset wrap;
    wrap.label_ar = "لفافة اختبار";
    wrap.width_cm = Number(20, true);
    wrap.height_cm = Number(10, true);
    // Locked, so the product stays 20 x 10 whatever shape the pictures have. Tests that need a
    // product free to turn select a4 instead.
    wrap.orientation_locked = true;
    // Stored before the window is constructed, because the select call at the end of init expects
    // to find this key in the combo box.
    presets.insert_or_assign("wrap_20x10", wrap);
    save_presets(presets);

    dir = std::make_unique<TempDir>();
    // The default responder answers any dialog request with an empty answer. pick and the save
    // test replace it for as long as they need a file.
    dialogs::set_responder([](const dialogs::Request&) { return dialogs::Answer{}; });
    window = std::make_unique<MainWindow>();
    ui = std::make_unique<MainWindowWidgets>(window.get());
    window->resize(1280, 900);
    window->show();
    // Real clicks and the position checks depend on a laid-out, exposed window, so the test waits
    // for it here.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    select("wrap_20x10");
}

void MainWindowTwoZoneTest::cleanup()
{
    // ui was built from the window's pointer, so it goes first. The window goes before the
    // responder and the folders, which keeps those in place while it is being destroyed.
    ui.reset();
    window.reset();
    dialogs::set_responder({});
    dir.reset();
    appdata.reset();
}

// Chooses a file for a box the way a user would: the click opens the dialog request and the
// responder answers it with the path. The request has to be made during the click, because the
// empty answer is put back straight afterwards.
void MainWindowTwoZoneTest::pick(UploadBox* box, const QString& path)
{
    dialogs::set_responder([path](const dialogs::Request&) {
        dialogs::Answer a;
        a.files = {path};
        return a;
    });
    QTest::mouseClick(box, Qt::LeftButton);
    dialogs::set_responder([](const dialogs::Request&) { return dialogs::Answer{}; });
}

// Finds the product by the key stored as item data, not by its Arabic label. findData gives -1 for
// an unknown key, and the check then reports that key and leaves only this helper; the calling
// test carries on.
void MainWindowTwoZoneTest::select(const QString& key)
{
    const int index = ui->preset_combo->findData(key);
    QVERIFY2(index >= 0, qPrintable(key));
    ui->preset_combo->setCurrentIndex(index);
}

void MainWindowTwoZoneTest::release_divider_at(double ratio)
{
    SplitZonePreview* p = ui->split_preview;
    // There is a render size only once the preview has drawn a design, so both zone images must be
    // picked before calling this.
    QVERIFY(p->_last_render_size);
    const QSize r = *p->_last_render_size;
    const bool vertical = p->direction != SplitDirection::Horizontal;
    // split_ratio is zone A's share. With a vertical divider and mirroring on, zone A lies on the
    // right, so its share is measured from the right edge; a horizontal divider is measured from
    // the top either way. For a canvas 700 px wide, mirrored, going from 0.5 to 0.3 drags from x =
    // 350 to x = 490.
    const double line = vertical ? r.width() * (p->mirror ? 1 - p->split_ratio : p->split_ratio)
                                 : r.height() * p->split_ratio;
    const double target = vertical ? r.width() * (p->mirror ? 1 - ratio : ratio) : r.height() * ratio;
    // The drag runs along the middle of the canvas on the other axis. Positions stay fractional,
    // as rounding them to whole pixels would shift the ratio that the tests compare afterwards.
    const QPointF from = vertical ? QPointF(line, r.height() / 2.0) : QPointF(r.width() / 2.0, line);
    const QPointF to = vertical ? QPointF(target, r.height() / 2.0) : QPointF(r.width() / 2.0, target);
    drag(p->label, from, to);
}

// ---------------------------------------------------------------------------------------------

void MainWindowTwoZoneTest::switch_shows_the_two_zone_pages()
{
    MainWindow& w = *window;
    QCOMPARE(shown(ui->two_zone_checkbox->text()), QString("🔀 تصميم بمنطقتين (صورتين)"));
    QVERIFY(!ui->two_zone_checkbox->isChecked());
    // First in the sidebar card, above the picker.
    QVERIFY(ui->two_zone_checkbox->mapTo(&w, QPoint()).y() < ui->upload_box->mapTo(&w, QPoint()).y());
    two_zone_on();
    QCOMPARE(ui->upload_stack->currentIndex(), 1);
    QCOMPARE(ui->preview_stack->currentIndex(), 1);
    QVERIFY(ui->zone_a_box->isVisible() && ui->zone_b_box->isVisible() && ui->split_preview->isVisible());
    QCOMPARE(shown(ui->zone_a_box->label->text()), QString("📁 المنطقة الأولى — اضغط أو اسحب صورة"));
    QCOMPARE(shown(ui->zone_b_box->label->text()), QString("📁 المنطقة الثانية — اضغط أو اسحب صورة"));
    QCOMPARE(shown(ui->direction_btn->text()), QString("↕️ اتجاه الفاصل: عمودي"));
    QVERIFY(ui->zone_a_box->minimumHeight() >= 85);
    QVERIFY2(ui->split_preview->width() >= 720 && ui->split_preview->height() >= 500,
             qPrintable(QString("preview %1 x %2 in a window of %3 x %4, font %5")
                            .arg(ui->split_preview->width()).arg(ui->split_preview->height())
                            .arg(w.width()).arg(w.height()).arg(QApplication::font().family())));
    QCOMPARE(shown(ui->zone_a_zoom_btn->text()), QString("100%"));
    // Right to left: zone A's zoom controls come first, on the right.
    QVERIFY(ui->zone_a_zoom_btn->mapTo(&w, QPoint()).x() > ui->zone_b_zoom_btn->mapTo(&w, QPoint()).x());
    ui->two_zone_checkbox->setChecked(false);
    QCOMPARE(ui->upload_stack->currentIndex(), 0);
    QCOMPARE(ui->preview_stack->currentIndex(), 0);
}

void MainWindowTwoZoneTest::one_zone_only_asks_for_both_images()
{
    MainWindow& w = *window;
    two_zone_on();
    // An Arabic file name, so the box label is also checked with a right-to-left name.
    pick(ui->zone_a_box, image(solid_image(300, 200, Qt::red), "أ.png"));
    QCOMPARE(shown(ui->zone_a_box->label->text()), QString("📁 المنطقة الأولى: أ.png"));
    QCOMPARE(shown(ui->split_preview->label->text()), QString("ارفع صورتين لرؤية المعاينة"));
    QCOMPARE(shown(ui->dimensions_label->text()), QString());
    // Without both images there is no design at all: the optional is empty, not a half-filled
    // page.
    QVERIFY(!w.get_processed_image_high_res());
    QTest::mouseClick(ui->print_btn, Qt::LeftButton);
    QCOMPARE(status(), NO_IMAGE);
    QTest::mouseClick(ui->save_pdf_btn, Qt::LeftButton);
    QCOMPARE(status(), NO_IMAGE);
    // Picking zone A may itself have left a request in the list, so only the kind of the last one
    // is checked: save must stop before asking for a file name. The empty test comes first because
    // back() needs at least one entry.
    QVERIFY(dialogs::requests().empty() || dialogs::requests().back().kind != dialogs::Kind::SaveFile);
}

void MainWindowTwoZoneTest::released_ratio_sizes_each_zone_warning_data()
{
    // At 0.3 of a 20 x 10 cm wrap (2362 x 1181 px at 300 DPI) the printed divider falls at
    // round(708.6) = 709 px: zone A is 709 x 1181 px, zone B 1653 x 1181 px.
    QTest::addColumn<QSize>("a_px");
    QTest::addColumn<QSize>("b_px");
    QTest::addColumn<bool>("warning");
    QTest::newRow("both exactly enough") << QSize(709, 1181) << QSize(1653, 1181) << false;
    QTest::newRow("zone A a pixel narrow") << QSize(708, 1181) << QSize(1653, 1181) << true;
    QTest::newRow("zone B a pixel narrow") << QSize(709, 1181) << QSize(1652, 1181) << true;
    QTest::newRow("zone B a pixel low") << QSize(709, 1181) << QSize(1653, 1180) << true;
}

void MainWindowTwoZoneTest::released_ratio_sizes_each_zone_warning()
{
    QFETCH(QSize, a_px);
    QFETCH(QSize, b_px);
    QFETCH(bool, warning);
    MainWindow& w = *window;
    two_zone_on();
    pick(ui->zone_a_box, image(solid_image(a_px.width(), a_px.height(), Qt::red), "a.png"));
    pick(ui->zone_b_box, image(solid_image(b_px.width(), b_px.height(), Qt::blue), "b.png"));
    // At the start (0.5) zone A needs 1181 px of width: always too small here.
    QVERIFY(ui->warning_label->isVisibleTo(&w));
    release_divider_at(0.3);
    // QCOMPARE on doubles allows a tiny relative error, which absorbs the arithmetic from pixels
    // back to a ratio.
    QCOMPARE(w.split_ratio, 0.3);
    QCOMPARE(ui->warning_label->isVisibleTo(&w), warning);
    // The label gives the size of the whole product and does not change with the zones.
    QCOMPARE(shown(ui->dimensions_label->text()), QString("20 × 10 سم · 300 DPI"));
}

void MainWindowTwoZoneTest::flexible_a4_is_never_turned()
{
    MainWindow& w = *window;
    select("a4");
    // Checks the premise: with a locked a4 the test would pass without proving anything.
    QVERIFY(!load_presets().at("a4").orientation_locked);
    two_zone_on();
    // Both pictures are landscape, the shape that turns this same product to 29.7 x 21.0 in single
    // mode, so an upright page here shows that two-zone mode leaves it alone.
    pick(ui->zone_a_box, image(solid_image(600, 300, Qt::red), "landscape a.png"));
    pick(ui->zone_b_box, image(solid_image(900, 400, Qt::blue), "landscape b.png"));
    QCOMPARE(shown(ui->dimensions_label->text()), QString("21.0 × 29.7 سم · 300 DPI"));
    QCOMPARE(double(*w.effective_width_cm), 21.0);
    QCOMPARE(double(*w.effective_height_cm), 29.7);
    QCOMPARE(ui->split_preview->canvas_w_cm, 21.0);
    QCOMPARE(ui->split_preview->canvas_h_cm, 29.7);
    const QSize r = *ui->split_preview->_last_render_size;
    QVERIFY(r.height() > r.width());
}

void MainWindowTwoZoneTest::mirrored_print_puts_zone_a_on_the_right()
{
    MainWindow& w = *window;
    two_zone_on();
    // Zone A (10 x 10 cm at 0.5) gets a square, left half red, right half green, so its mirror
    // is visible; zone B is blue.
    QImage a = solid_image(200, 200, Qt::red);
    // The temporary painter ends with this statement, so the image is finished before it is saved
    // to a file.
    QPainter(&a).fillRect(100, 0, 100, 200, Qt::green);
    pick(ui->zone_a_box, image(a, "a.png"));
    pick(ui->zone_b_box, image(solid_image(200, 100, Qt::blue), "b.png"));
    QVERIFY(ui->mirror_checkbox->isChecked());

    const std::optional<QImage> design = w.get_processed_image_high_res();
    QVERIFY(design);
    QCOMPARE(design->size(), QSize(2362, 1181));
    // Half of the 1181 px height. The blue image is 2:1 in a square zone and starts out fitted
    // whole, so it covers only about y 295 to 885; a sample near the top or bottom would miss it.
    const int y = 590;
    QCOMPARE(QColor(design->pixel(300, y)), QColor(Qt::blue));      // zone B, on the left
    // Mirrored, zone A covers x 1181 to 2361 with its middle near 1771. x = 1431 falls in the left
    // half, where the flipped picture has green, and x = 2111 in the right half, where it has red.
    QCOMPARE(QColor(design->pixel(1181 + 250, y)), QColor(Qt::green));   // zone A, mirrored
    QCOMPARE(QColor(design->pixel(2361 - 250, y)), QColor(Qt::red));
    // The preview shows the same: zone A's red at the right edge.
    const QImage shown = ui->split_preview->label->pixmap().toImage();
    QCOMPARE(QColor(shown.pixel(shown.width() - 3, shown.height() / 2)), QColor(Qt::red));

    // Switching mirroring off must change the existing design without picking the images again:
    // zone A moves to the left with its red half outermost.
    ui->mirror_checkbox->setChecked(false);
    const std::optional<QImage> plain = w.get_processed_image_high_res();
    QCOMPARE(QColor(plain->pixel(250, y)), QColor(Qt::red));
    QCOMPARE(QColor(plain->pixel(2361 - 300, y)), QColor(Qt::blue));
}

void MainWindowTwoZoneTest::print_follows_the_preview_framing()
{
    // Zoom and pan as the preview holds them reach the 300 DPI design.
    MainWindow& w = *window;
    // With mirroring off zone A is on the left and unflipped, so the sample points and the drag
    // direction read directly.
    ui->mirror_checkbox->setChecked(false);
    two_zone_on();
    QImage a = solid_image(400, 100, Qt::red);   // wide: overflows its zone sideways when zoomed
    QPainter(&a).fillRect(0, 0, 100, 100, Qt::green);
    pick(ui->zone_a_box, image(a, "a.png"));
    pick(ui->zone_b_box, image(solid_image(100, 100, Qt::blue), "b.png"));
    SplitZonePreview* p = ui->split_preview;
    // Filling the 1181 px square makes the 4:1 image 4724 px wide. Centred, only source columns
    // 150 to 250 show, all red; the green covers columns 0 to 100. The value is written straight
    // into the preview, hence the explicit refresh.
    p->zone_zoom[Zone::A] = 1.0;   // cropped to fill: the green quarter is off to the left
    p->refresh();
    const std::optional<QImage> centred = w.get_processed_image_high_res();
    QCOMPARE(QColor(centred->pixel(20, 590)), QColor(Qt::red));
    // Pan zone A as far right as it goes (drag far to the right): the green left edge shows.
    const QSize r = *p->_last_render_size;
    // Starts at a fifth of the width, inside zone A and well clear of the divider at the half. The
    // end lies far beyond the canvas, so the pan has to stop at its limit.
    drag(p->label, QPointF(r.width() * 0.2, r.height() / 2.0), QPointF(3000, r.height() / 2.0));
    // Fuzzy comparison has no slack around zero, so the pan must be clamped to exactly 0.0. Source
    // columns 0 to 100 then fill the zone, which is the green quarter.
    QCOMPARE(p->zone_pan[Zone::A].x, 0.0);
    const std::optional<QImage> panned = w.get_processed_image_high_res();
    QCOMPARE(QColor(panned->pixel(20, 590)), QColor(Qt::green));
    QCOMPARE(QColor(p->label->pixmap().toImage().pixel(5, r.height() / 2)), QColor(Qt::green));
}

void MainWindowTwoZoneTest::direction_button_toggles()
{
    MainWindow& w = *window;
    two_zone_on();
    QTest::mouseClick(ui->direction_btn, Qt::LeftButton);
    QCOMPARE(shown(ui->direction_btn->text()), QString("↕️ اتجاه الفاصل: أفقي"));
    // The window and the preview each hold the direction, and a click has to update both.
    QCOMPARE(w.split_direction, SplitDirection::Horizontal);
    QCOMPARE(ui->split_preview->direction, SplitDirection::Horizontal);
    QTest::mouseClick(ui->direction_btn, Qt::LeftButton);
    QCOMPARE(shown(ui->direction_btn->text()), QString("↕️ اتجاه الفاصل: عمودي"));
    QCOMPARE(ui->split_preview->direction, SplitDirection::Vertical);

    // Horizontal: zone A on top, also in the 300 DPI design.
    QTest::mouseClick(ui->direction_btn, Qt::LeftButton);
    pick(ui->zone_a_box, image(solid_image(300, 100, Qt::red), "a.png"));
    pick(ui->zone_b_box, image(solid_image(300, 100, Qt::blue), "b.png"));
    // With the divider at the half, each zone is about 2362 x 590 px, so y = 100 lies in the upper
    // zone and y = 1100 in the lower. The fitted 3:1 images span roughly x 295 to 2067, which
    // includes x = 1000.
    const std::optional<QImage> design = w.get_processed_image_high_res();
    QCOMPARE(QColor(design->pixel(1000, 100)), QColor(Qt::red));
    QCOMPARE(QColor(design->pixel(1000, 1100)), QColor(Qt::blue));
}

void MainWindowTwoZoneTest::zoom_buttons_show_the_zone_zoom()
{
    MainWindow& w = *window;
    two_zone_on();
    // Before both images: the zone's zoom is still unset, the button says 100 %.
    // Zone A's row: "-", the percentage, "+".
    QPushButton* plus = child_by_accessible_name<QPushButton>(&w, "تكبير المنطقة الأولى");
    QPushButton* minus = child_by_accessible_name<QPushButton>(&w, "تصغير المنطقة الأولى");
    QCOMPARE(shown(plus->text()), QString("+"));
    QCOMPARE(shown(minus->text()), QString("-"));
    QPushButton* percent = ui->zone_a_zoom_btn;
    QTest::mouseClick(plus, Qt::LeftButton);
    QCOMPARE(shown(percent->text()), QString("100%"));
    QTest::mouseClick(percent, Qt::LeftButton);
    QCOMPARE(shown(percent->text()), QString("100%"));

    // Zone A is 10 x 10 cm; a 4:1 image fits whole at a quarter of its fill zoom.
    pick(ui->zone_a_box, image(solid_image(800, 200, Qt::red), "a.png"));
    pick(ui->zone_b_box, image(solid_image(200, 200, Qt::blue), "b.png"));
    QCOMPARE(shown(percent->text()), QString("25%"));   // the fit zoom, shown once both images are in
    QTest::mouseClick(minus, Qt::LeftButton);
    QCOMPARE(shown(percent->text()), QString("25%"));
    QTest::mouseClick(plus, Qt::LeftButton);
    QTest::mouseClick(plus, Qt::LeftButton);
    QCOMPARE(shown(percent->text()), QString("27%"));
    QCOMPARE(shown(ui->zone_b_zoom_btn->text()), QString("100%"));
    QTest::mouseClick(percent, Qt::LeftButton);   // reset: back to the fit zoom
    QCOMPARE(shown(percent->text()), QString("25%"));

    // Fill: one click to the zoom that covers the zone, where 1 % steps took 75 clicks; the
    // print then has no paper showing in zone A.
    QTest::mouseClick(child_by_accessible_name<QPushButton>(&w, "ملء المنطقة الأولى"), Qt::LeftButton);
    QCOMPARE(shown(percent->text()), QString("100%"));
    QCOMPARE(ui->split_preview->zone_zoom[Zone::A], 1.0);
    QCOMPARE(shown(ui->zone_b_zoom_btn->text()), QString("100%"));   // the other zone untouched
    const QImage print = *w.get_processed_image_high_res();
    // Mirrored, zone A stands on the right: its outer corners are image, not paper.
    for (const int y : {0, print.height() - 1})
        QCOMPARE(print.pixelColor(print.width() - 1, y), QColor(Qt::red));
}

void MainWindowTwoZoneTest::switching_modes_keeps_both_designs()
{
    MainWindow& w = *window;
    // The single design: a landscape image on the flexible A4, turned to 29.7 x 21.0.
    select("a4");
    pick(ui->upload_box, image(coordinate_image(600, 400), "single.png"));
    // The text in brackets says the orientation was set automatically. It appears only for the
    // turned single design, so it also tells which mode the label is describing.
    QCOMPARE(shown(ui->dimensions_label->text()), QString("29.7 × 21.0 سم · 300 DPI (تم ضبط الاتجاه تلقائيًا)"));
    QVERIFY(ui->preview_view->has_image());

    two_zone_on();
    // Before both zone images, the single mode's values stay.
    QCOMPARE(shown(ui->dimensions_label->text()), QString("29.7 × 21.0 سم · 300 DPI (تم ضبط الاتجاه تلقائيًا)"));
    pick(ui->zone_a_box, image(solid_image(300, 200, Qt::red), "a.png"));
    pick(ui->zone_b_box, image(solid_image(200, 300, Qt::blue), "b.png"));
    // From here on the two-zone state is moved away from its starting values, so that a reset to
    // defaults on switching back could not go unnoticed.
    QTest::mouseClick(ui->direction_btn, Qt::LeftButton);
    release_divider_at(0.4);
    ui->split_preview->zoom_in(Zone::A);
    // Written directly and without a refresh, because only its survival is tested here, not how it
    // looks.
    ui->split_preview->zone_pan[Zone::B] = {0.2, 0.7};
    const double zoom_a = ui->split_preview->zone_zoom[Zone::A];
    QCOMPARE(shown(ui->dimensions_label->text()), QString("21.0 × 29.7 سم · 300 DPI"));
    // The upright A4 at 300 DPI, cut down to whole pixels: 21.0 cm gives 2480.3 and 29.7 cm gives
    // 3507.9. Single mode below has the same two numbers swapped.
    QCOMPARE(w.get_processed_image_high_res()->size(), QSize(2480, 3507));

    // Two rounds, so that state which survives one switch but is lost or altered by the next is
    // caught too.
    for (int round = 0; round < 2; ++round) {
        ui->two_zone_checkbox->setChecked(false);
        QCOMPARE(shown(ui->dimensions_label->text()), QString("29.7 × 21.0 سم · 300 DPI (تم ضبط الاتجاه تلقائيًا)"));
        QVERIFY(ui->preview_view->has_image());
        QCOMPARE(w.get_processed_image_high_res()->size(), QSize(3507, 2480));

        two_zone_on();
        QCOMPARE(w.split_direction, SplitDirection::Horizontal);
        QCOMPARE(w.split_ratio, 0.4);
        QCOMPARE(ui->split_preview->split_ratio, 0.4);
        QCOMPARE(ui->split_preview->zone_zoom[Zone::A], zoom_a);
        QCOMPARE(ui->split_preview->zone_pan[Zone::B].x, 0.2);
        QCOMPARE(shown(ui->zone_a_box->label->text()), QString("📁 المنطقة الأولى: a.png"));
        QVERIFY(!ui->split_preview->label->pixmap().isNull());
        QCOMPARE(w.get_processed_image_high_res()->size(), QSize(2480, 3507));
    }
}

void MainWindowTwoZoneTest::unreadable_zone_image_leaves_the_zone()
{
    MainWindow& w = *window;
    two_zone_on();
    const QString a = image(solid_image(300, 200, Qt::red), "a.png");
    pick(ui->zone_a_box, a);
    QFile junk(dir->file("not an image.png"));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("text, not pixels");
    junk.close();

    for (const QString& bad : {junk.fileName(), dir->file("missing.jpg")}) {
        pick(ui->zone_a_box, bad);
        QCOMPARE(*w.zone_a_path, a);
        QCOMPARE(shown(ui->zone_a_box->label->text()), QString("📁 المنطقة الأولى: a.png"));
        QVERIFY(status().startsWith(UNREADABLE));
        QVERIFY(ui->status_label->toolTip().contains(bad));   // the file named in the detail
        QCOMPARE(ui->split_preview->zone_images[Zone::A].size(), QSize(300, 200));
    }
    pick(ui->zone_b_box, junk.fileName());
    QVERIFY(!w.zone_b_path);

    // Still usable: a readable image completes the design and clears the message.
    pick(ui->zone_b_box, image(solid_image(200, 300, Qt::blue), "b.png"));
    QCOMPARE(status(), QString());
    QVERIFY(!ui->split_preview->label->pixmap().isNull());
    QVERIFY(w.get_processed_image_high_res());

    // A zone file removed after it was chosen: print says so and keeps the design.
    QVERIFY(QFile::remove(a));
    QTest::mouseClick(ui->print_btn, Qt::LeftButton);
    QVERIFY2(status().startsWith(UNREADABLE), qPrintable(status()));
    QCOMPARE(*w.zone_a_path, a);
    QVERIFY(ui->preview_stack->currentIndex() == 1 && !ui->split_preview->label->pixmap().isNull());
}

void MainWindowTwoZoneTest::save_writes_the_product_sized_pdf()
{
    two_zone_on();
    pick(ui->zone_a_box, image(solid_image(300, 200, Qt::red), "a.png"));
    pick(ui->zone_b_box, image(solid_image(200, 300, Qt::blue), "b.png"));
    const QString out = dir->file("تصميم مزدوج.pdf");
    dialogs::set_responder([out](const dialogs::Request& r) {
        dialogs::Answer a;
        if (r.kind == dialogs::Kind::SaveFile)
            a.files = {out};
        return a;
    });
    QTest::mouseClick(ui->save_pdf_btn, Qt::LeftButton);
    QCOMPARE(status(), QString("تم الحفظ"));
    QCOMPARE(dialogs::requests().back().title, QString("حفظ كملف PDF"));
    const std::vector<QSizeF> pages = pdf_page_sizes_pt(out);
    QCOMPARE(pages.size(), std::size_t(1));
    QVERIFY(std::abs(pages[0].width() - 20 * 72 / 2.54) < 0.01);
    QVERIFY(std::abs(pages[0].height() - 10 * 72 / 2.54) < 0.01);
}

// A PDF saved through the profile chosen in the save dialog: the zone whose file carries an Adobe
// RGB profile comes from it (within the level or two of the sRGB step between), the plain one
// from sRGB; left at "no conversion", the stored colours go out as they are.
void MainWindowTwoZoneTest::save_through_a_profile_takes_each_zone_from_its_own()
{
    const auto server = test_print_server();
    if (!server)
        QSKIP(NO_PRINT_SERVER);
    const QString output = "/usr/share/color/icc/colord/ProPhotoRGB.icc";
    PrinterSettings settings;
    settings.profile_path = output;
    settings.intent = RenderingIntent::RelativeColorimetric;
    save_printer_settings(server->printer, settings);
    const QByteArray adobe = read_all("/usr/share/color/icc/colord/AdobeRGB1998.icc");
    QImage tagged = solid_image(300, 200, QColor(120, 150, 110));
    tagged.setColorSpace(QColorSpace::fromIccProfile(adobe));
    const auto converted = [&](QColor c, const QByteArray& icc) {
        return output_transform(output, RenderingIntent::RelativeColorimetric, icc)
            ->applied(solid_image(1, 1, c)).pixelColor(0, 0);
    };

    two_zone_on();
    ui->mirror_checkbox->setChecked(false);   // zone A on the left
    pick(ui->zone_a_box, image(tagged, "adobe.png"));
    pick(ui->zone_b_box, image(solid_image(200, 300, QColor(200, 60, 30)), "plain.png"));
    for (const int choice : {1, 0}) {
        const QString out = dir->file(QString("through %1.pdf").arg(choice));
        dialogs::set_responder([out, choice](const dialogs::Request& r) {
            dialogs::Answer a;
            if (r.kind == dialogs::Kind::SaveFile)
                a.files = {out};
            a.choice = choice;
            return a;
        });
        QTest::mouseClick(ui->save_pdf_btn, Qt::LeftButton);
        QCOMPARE(status(), QString("تم الحفظ"));
        QCOMPARE(dialogs::requests().back().choices.size(), 2);
        // 20 x 10 cm at 300 DPI: the zones' middles.
        const QImage page = render_pdf_page(out, 0, 300 / 72.0, 300 / 72.0);
        const QColor a = page.pixelColor(590, 590), b = page.pixelColor(1771, 590);
        const QColor want_a = choice ? converted(QColor(120, 150, 110), adobe) : QColor(120, 150, 110);
        const QColor want_b = choice ? converted(QColor(200, 60, 30), {}) : QColor(200, 60, 30);
        QVERIFY2(std::abs(a.red() - want_a.red()) <= 2 && std::abs(a.green() - want_a.green()) <= 2
                     && std::abs(a.blue() - want_a.blue()) <= 2,
                 qPrintable(a.name() + " for " + want_a.name()));
        QCOMPARE(b, want_b);
    }
    // Had the zone been taken as sRGB, it would be off by more than the tolerance.
    const QColor as_srgb = converted(QColor(120, 150, 110), {}), from_adobe = converted(QColor(120, 150, 110), adobe);
    QVERIFY(std::abs(as_srgb.red() - from_adobe.red()) + std::abs(as_srgb.green() - from_adobe.green())
                + std::abs(as_srgb.blue() - from_adobe.blue())
            > 8);
}

// The look of the mode with two photo-like pictures, saved where VANTOREL_SCREENSHOT says:
//   VANTOREL_SCREENSHOT=docs/two_zone.png build/main_window_two_zone_test screenshot
void MainWindowTwoZoneTest::screenshot()
{
    const QString out = qEnvironmentVariable("VANTOREL_SCREENSHOT");
    // Skipped in an ordinary run, so the picture is written only on request.
    if (out.isEmpty())
        QSKIP("set VANTOREL_SCREENSHOT to a PNG path to render the two-zone mode");
    const int font = QFontDatabase::addApplicationFont(source_dir() + "/assets/fonts/Cairo-Regular.ttf");
    // addApplicationFont returns -1 when the file cannot be loaded.
    QVERIFY(font >= 0);
    // The font is set before building a new window, which replaces the one from init so that its
    // widgets are created with this font.
    QApplication::setFont(QFont(QFontDatabase::applicationFontFamilies(font).first(), 10));
    window = std::make_unique<MainWindow>();
    // Has to follow at once, as the previous ui was built from the window just replaced.
    ui = std::make_unique<MainWindowWidgets>(window.get());
    window->resize(1280, 900);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    MainWindow& w = *window;

    // A landscape at dusk and a portrait-shaped bouquet.
    QImage dusk(2400, 1600, QImage::Format_RGB32);
    {
        // The block ends the painter before the picture is saved; the bouquet below does the same.
        QPainter p(&dusk);
        QLinearGradient sky(0, 0, 0, 1600);
        sky.setColorAt(0, QColor(40, 60, 140));
        sky.setColorAt(0.6, QColor(250, 150, 90));
        sky.setColorAt(1, QColor(250, 210, 140));
        p.fillRect(dusk.rect(), sky);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 230, 160));
        p.drawEllipse(QPointF(1500, 900), 220, 220);
        p.setBrush(QColor(50, 40, 70));
        p.drawPolygon(QPolygonF({{0, 1600}, {0, 1000}, {500, 650}, {900, 1050}, {1300, 800},
                                 {1900, 1150}, {2400, 900}, {2400, 1600}}));
    }
    QImage bouquet(1200, 1800, QImage::Format_RGB32);
    {
        QPainter p(&bouquet);
        QRadialGradient back(600, 900, 1100);
        back.setColorAt(0, QColor(230, 240, 220));
        back.setColorAt(1, QColor(60, 110, 80));
        p.fillRect(bouquet.rect(), back);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QColor petals[] = {QColor(220, 60, 90), QColor(250, 180, 40), QColor(170, 80, 200)};
        for (int i = 0; i < 9; ++i) {
            // A 3 x 3 grid of flowers, with columns at x 250, 600 and 950 and rows at y 450, 900
            // and 1350; i = 4 gives the centre, (600, 900). The colour follows the column.
            const QPointF c(250 + (i % 3) * 350, 450 + (i / 3) * 450);
            p.setBrush(petals[i % 3]);
            for (int k = 0; k < 6; ++k) {
                // save and restore undo the move and turn for each petal; otherwise the transforms
                // would add up and the petals would drift across the picture.
                p.save();
                p.translate(c);
                p.rotate(k * 60);
                p.drawEllipse(QPointF(0, -70), 45, 80);
                p.restore();
            }
            p.setBrush(QColor(255, 240, 150));
            // Drawn last so that it covers the petals' inner ends, which reach 10 px past the
            // centre.
            p.drawEllipse(c, 40, 40);
        }
    }
    select("mug_11oz");
    ui->two_zone_checkbox->setChecked(true);
    pick(ui->zone_a_box, image(dusk, "غروب.png"));
    pick(ui->zone_b_box, image(bouquet, "باقة.jpg"));
    release_divider_at(0.42);
    // The percentage button resets zone B to its fit zoom.
    QTest::mouseClick(ui->zone_b_zoom_btn, Qt::LeftButton);
    // Lets pending layout and paint events run, so the grabbed picture shows the final state.
    QApplication::processEvents();
    QVERIFY(w.grab().save(out));
}

// Supplies main, which also accepts a test name on the command line, as the screenshot run uses.
// The class with Q_OBJECT is defined in this source file, so its generated moc code has to be
// included after it.
QTEST_MAIN(MainWindowTwoZoneTest)
#include "main_window_two_zone_test.moc"
