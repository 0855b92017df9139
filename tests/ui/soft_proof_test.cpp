// SPDX-License-Identifier: AGPL-3.0-or-later
// The soft proof beside every preview: on a printer with a profile the preview shows exactly what
// the proof transform makes of today's preview (with the out-of-gamut marks when asked), off it
// shows today's pixels again, and on a printer without a profile the toggle is disabled and says
// why. The printers are the real test print server's two queues.
#include "core/image/colour.h"
#include "core/store/presets.h"
#include "core/store/printer_settings.h"
#include "tests/support/find_widget.h"
#include "tests/support/fixtures.h"
#include "tests/support/isolation.h"
#include "tests/support/pdf_fixtures.h"
#include "tests/support/print_output.h"
#include "ui/main/main_window.h"
#include "ui/main/split_zone_widget.h"
#include "ui/shared/dialogs.h"
#include "ui/shared/printer_choice.h"
#include "ui/shared/soft_proof.h"
#include "ui/shared/upload_box.h"
#include "ui/shared/widgets.h"
#include "ui/tools/multi_layout/multi_layout_window.h"
#include "ui/tools/pdf_nup/pdf_nup_window.h"
#include "ui/tools/poster/poster_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

using namespace vantorel;

namespace {

// A smaller gamut than sRGB's: a pure sRGB green lies outside it, so both the proof and its
// marks change what a saturated design shows.
const QString PROFILE = "/usr/share/color/icc/colord/SMPTE-C-RGB.icc";
constexpr RenderingIntent INTENT = RenderingIntent::RelativeColorimetric;

QImage rgb(const QImage& image) { return image.convertToFormat(QImage::Format_RGB888); }

// Saturated stripes of the primaries and a soft skin tone, 160 x 120.
QImage design()
{
    QImage image(160, 120, QImage::Format_RGB32);
    const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(224, 172, 140)};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, colours[x * 4 / image.width()]);
    return image;
}

}  // namespace

class SoftProofTest : public IsolatedTest
{
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setLayoutDirection(Qt::RightToLeft); }
    void init();
    void cleanup();

    void preview_shows_what_the_printer_prints_data();
    void preview_shows_what_the_printer_prints();
    void two_zone_preview_is_proofed_around_its_guides();
    void only_the_newest_of_quick_changes_is_shown();

private:
    // The window of `kind` with a design in its preview; its preview view in `view`.
    std::unique_ptr<QWidget> ready_window(const QString& kind, ZoomableImageView*& view);
    void answer(const QString& path)
    {
        dialogs::set_responder([path](const dialogs::Request&) {
            dialogs::Answer a;
            a.files = {path};
            return a;
        });
    }
    void answer_nothing()
    {
        dialogs::set_responder([](const dialogs::Request&) { return dialogs::Answer{}; });
    }

    std::unique_ptr<ScopedAppData> appdata;
    std::unique_ptr<TempDir> dir;
};

void SoftProofTest::init()
{
    appdata = std::make_unique<ScopedAppData>();
    _init_user_data();
    dir = std::make_unique<TempDir>();
}

void SoftProofTest::cleanup()
{
    dialogs::set_responder({});
    dir.reset();
    appdata.reset();
}

std::unique_ptr<QWidget> SoftProofTest::ready_window(const QString& kind, ZoomableImageView*& view)
{
    const QString picture = save_image(design(), dir->file("تصميم.png"));
    std::unique_ptr<QWidget> w;
    const char* view_name = "previewView";
    if (kind == "main window") {
        w = std::make_unique<MainWindow>();
    } else if (kind == "multi-layout") {
        w = std::make_unique<MultiLayoutWindow>();
        view_name = "sheetPreview";
    } else if (kind == "pdf-nup") {
        w = std::make_unique<PdfNupWindow>();
    } else {
        w = std::make_unique<PosterWindow>();
    }
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get()))
        return nullptr;
    if (kind == "main window") {
        answer(picture);
        QTest::mouseClick(child_by_accessible_name<UploadBox>(w.get(), "صورة التصميم"), Qt::LeftButton);
    } else if (kind == "multi-layout") {
        answer(picture);
        QTest::mouseClick(button_with_text(w.get(), "📁 إضافة صور (اختيار متعدد)"), Qt::LeftButton);
    } else if (kind == "pdf-nup") {
        const QString pdf = dir->file("مستند.pdf");
        FixturePage green;   // beyond the printer's gamut, as the image designs' stripe
        green.fill = QColor(0, 255, 0);
        write_fixture_pdf(pdf, {green, FixturePage{}});
        answer(pdf);
        QTest::mouseClick(button_with_text(w.get(), "📂 اختر ملف PDF"), Qt::LeftButton);
        QTest::mouseClick(button_with_text(w.get(), "✨ إنشاء المعاينة"), Qt::LeftButton);
    } else {
        answer(picture);
        QTest::mouseClick(child<UploadBox>(w.get(), "uploadBox"), Qt::LeftButton);
    }
    answer_nothing();
    view = child<ZoomableImageView>(w.get(), view_name);
    return w;
}

void SoftProofTest::preview_shows_what_the_printer_prints_data()
{
    QTest::addColumn<QString>("kind");
    for (const char* kind : {"main window", "multi-layout", "pdf-nup", "poster"})
        QTest::newRow(kind) << QString(kind);
}

void SoftProofTest::preview_shows_what_the_printer_prints()
{
    QFETCH(QString, kind);
    const auto server = test_print_server();
    const auto second = test_print_server_second_queue();
    if (!server || !second)
        QSKIP(NO_PRINT_SERVER);
    PrinterSettings with_profile;
    with_profile.profile_path = PROFILE;
    with_profile.intent = INTENT;
    save_printer_settings(server->printer, with_profile);   // the second queue has none

    ZoomableImageView* view = nullptr;
    auto w = ready_window(kind, view);
    QVERIFY(w);
    QVERIFY(view->has_image());
    auto* toggle = w->findChild<SoftProofToggle*>();
    QVERIFY(toggle);
    auto* printers = child<PrinterChoice>(w.get(), "printerCombo");
    QCOMPARE(printers->chosen(), std::optional<QString>(server->printer));
    QVERIFY(toggle->available());
    QVERIFY(!toggle->gamut_check->isEnabled());   // marks belong to a proof that is on

    const QImage today = rgb(view->shown_image());
    const auto settled = [view] { return !view->proof_runner()->busy(); };

    toggle->proof_check->click();
    QTRY_VERIFY(settled());
    const QImage proofed = proof_transform(PROFILE, INTENT)->applied(today);
    QVERIFY(proofed != today);   // the profile moves these colours: the comparison means something
    QCOMPARE(rgb(view->shown_image()), proofed);

    QVERIFY(toggle->gamut_check->isEnabled());
    toggle->gamut_check->click();
    QTRY_VERIFY(settled());
    const QImage marked = proof_transform(PROFILE, INTENT, true)->applied(today);
    QVERIFY(marked != proofed);
    QCOMPARE(rgb(view->shown_image()), marked);

    toggle->proof_check->click();
    QTRY_VERIFY(settled());
    QCOMPARE(rgb(view->shown_image()), today);

    // Another printer without a profile: nothing to proof, the box says why, today's pixels
    // although the box is still ticked.
    toggle->proof_check->click();
    QTRY_VERIFY(settled());
    printers->setCurrentIndex(printers->findData(second->printer));
    QVERIFY(!toggle->available());
    QVERIFY(!toggle->gamut_check->isEnabled());
    QVERIFY(toggle->proof_check->toolTip().contains("لا يوجد ملف ألوان لهذه الطابعة"));
    QTRY_VERIFY(settled());
    QCOMPARE(rgb(view->shown_image()), today);

    // Back on the first printer the proof returns; prints still go out unproofed (the preview
    // alone changes), which the output tests keep.
    printers->setCurrentIndex(printers->findData(server->printer));
    QTRY_VERIFY(settled());
    QCOMPARE(rgb(view->shown_image()), marked);
}

void SoftProofTest::two_zone_preview_is_proofed_around_its_guides()
{
    const auto server = test_print_server();
    if (!server)
        QSKIP(NO_PRINT_SERVER);
    PrinterSettings with_profile;
    with_profile.profile_path = PROFILE;
    with_profile.intent = INTENT;
    save_printer_settings(server->printer, with_profile);

    answer_nothing();
    MainWindow w;
    w.resize(1280, 900);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    child<QCheckBox>(&w, "twoZoneCheckbox")->setChecked(true);
    const auto pick = [&](const char* zone, QColor colour, const QString& name) {
        answer(save_image(solid_image(300, 200, colour), dir->file(name)));
        QTest::mouseClick(child_by_accessible_name<UploadBox>(&w, zone), Qt::LeftButton);
        answer_nothing();
    };
    pick("صورة المنطقة الأولى", QColor(0, 255, 0), "أ.png");
    pick("صورة المنطقة الثانية", QColor(224, 172, 140), "ب.png");
    auto* split = w.findChild<SplitZonePreview*>();
    QVERIFY(split && split->_last_render_size);
    const auto settled = [split] { return !split->proof_runner()->busy(); };
    const auto shown = [split] { return rgb(split->label->pixmap().toImage()); };
    // The window lays itself out once more after the second image (a posted layout request);
    // the canvas follows its size.
    QTest::qWait(100);
    QTRY_COMPARE(split->render_size(), *split->_last_render_size);
    const QImage today = shown();
    // The zones' middles, well away from the divider's handle drawn over the canvas.
    const QRect left(0, 0, today.width() / 4, today.height());
    const QRect right(today.width() * 3 / 4, 0, today.width() / 4, today.height());

    auto* toggle = w.findChild<SoftProofToggle*>();
    toggle->proof_check->click();
    QTRY_VERIFY(settled());
    const auto proof = proof_transform(PROFILE, INTENT);
    QCOMPARE(shown().size(), today.size());
    for (const QRect& part : {left, right}) {
        const QImage expected = proof->applied(today.copy(part));
        QCOMPARE(shown().copy(part), expected);
    }
    QVERIFY(shown() != today);   // the green zone is beyond the profile's gamut

    toggle->proof_check->click();
    QTRY_VERIFY(settled());
    QCOMPARE(shown(), today);
}

void SoftProofTest::only_the_newest_of_quick_changes_is_shown()
{
    // Large enough to go to the runner's thread.
    const QImage first = solid_image(1024, 1024, QColor(0, 255, 0));
    const QImage second = solid_image(1024, 1024, QColor(255, 0, 0));
    const auto proof = proof_transform(PROFILE, INTENT);
    ProofRunner runner;
    std::vector<QRgb> shown;
    const auto show = [&shown](const QImage& image) { shown.push_back(image.pixel(0, 0)); };

    runner.request(first, proof, show);
    runner.request(second, proof, show);
    // Each plain image at once, so the preview follows the change without waiting.
    QCOMPARE(shown, (std::vector<QRgb>{first.pixel(0, 0), second.pixel(0, 0)}));
    QTRY_VERIFY(!runner.busy());
    // Then the second's proof alone: the first's, made or not, is never shown over it.
    const QRgb second_proofed = proof->applied(second.copy(0, 0, 1, 1)).pixel(0, 0);
    QCOMPARE(shown, (std::vector<QRgb>{first.pixel(0, 0), second.pixel(0, 0), second_proofed}));

    // No proof, or an image small enough: shown at once and finally.
    shown.clear();
    runner.request(first, nullptr, show);
    runner.request(first.copy(0, 0, 64, 64), proof, show);
    QVERIFY(!runner.busy());
    QCOMPARE(shown, (std::vector<QRgb>{first.pixel(0, 0), proof->applied(first.copy(0, 0, 1, 1)).pixel(0, 0)}));
}

QTEST_MAIN(SoftProofTest)
#include "soft_proof_test.moc"
