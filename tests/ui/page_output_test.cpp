// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/base/errors.h"
#include "core/image/colour.h"
#include "core/pdf/pdf_render.h"
#include "core/store/printer_settings.h"
#include "tests/support/fixtures.h"
#include "tests/support/isolation.h"
#include "tests/support/print_output.h"
#include "ui/shared/dialogs.h"
#include "ui/shared/page_output.h"

#include <QFile>
#include <QProgressDialog>
#include <QTest>
#include <QThread>

using namespace vantorel;

namespace {

// Five print texts come first, then four save texts. The two failure texts end in a colon and a
// space because the error's message is appended to them.
const PageOutputTexts TEXTS{"printing", "sending", "printed", "print cancelled", "print failed: ",
                            "saving", "saved", "save cancelled", "save failed: "};

// total small sheets; counts how many were composed (asked for), and how many of those on the
// window's own thread (none should be: it stays free to paint).
PageJob counting_job(int total, int* composed, int* on_window_thread = nullptr)
{
    // The position is held by a shared_ptr so that copies of the producer advance together. A job
    // can therefore be run once; a second run would get no sheets.
    auto next = std::make_shared<int>(0);
    PageJob job;
    job.total_pages = total;
    job.width_cm = 2.54;
    job.height_cm = 2.54;
    job.pages = [=]() -> std::optional<QImage> {
        // The call that finds the end is not counted, so a complete run leaves composed equal to
        // total.
        if (*next >= total)
            return std::nullopt;
        ++*next;
        ++*composed;
        if (on_window_thread && QThread::currentThread() == qApp->thread())
            ++*on_window_thread;
        // The red value is 10 for the first sheet and 50 for the fifth; above 25 sheets it would
        // pass 255 and the colour would be invalid.
        return solid_image(30, 30, QColor(10 * *next, 0, 0), QImage::Format_RGB888);
    };
    return job;
}

}  // namespace

class PageOutputTest : public vantorel::IsolatedTest
{
    Q_OBJECT
private slots:
    void cancel_seen_by_the_next_callback_data();
    void cancel_seen_by_the_next_callback();
    void one_page_is_made_away_from_the_window_and_can_be_cancelled_data();
    void one_page_is_made_away_from_the_window_and_can_be_cancelled();
    void failed_producer_leaves_the_file_and_reports();
    void save_converts_only_through_the_profile_chosen_data();
    void save_converts_only_through_the_profile_chosen();
    void pdf_suffix();
};

void PageOutputTest::cancel_seen_by_the_next_callback_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("cancel_in_callback");   // 0: never
    QTest::addColumn<int>("expected_composed");
    QTest::addColumn<bool>("expect_cancelled");

    // A click delivered in the callback of sheet k: k + 1 is written and sets the flag in its
    // callback, k + 2 is composed and dropped.
    QTest::newRow("no cancel") << 5 << 0 << 5 << false;
    QTest::newRow("click after the first sheet") << 5 << 1 << 3 << true;
    // Sheet 3 is written and its callback sees the click. There is no sheet 4 to drop, so composed
    // equals the total although the job is cancelled.
    QTest::newRow("click after the second of three") << 3 << 2 << 3 << true;
    QTest::newRow("click after the last sheet comes too late") << 4 << 4 << 4 << false;
    QTest::newRow("click after k with k + 2 the last") << 4 << 2 << 4 << true;
}

void PageOutputTest::cancel_seen_by_the_next_callback()
{
    QFETCH(int, total);
    QFETCH(int, cancel_in_callback);
    QFETCH(int, expected_composed);
    QFETCH(bool, expect_cancelled);

    // The same with a size for every page (pages cut from a roll): page k is k + 1 inches long.
    for (const bool sized : {false, true}) {
        TempDir dir;
        const QString path = dir.file("sheets.pdf");
        {
            // The inner scope closes the file, so its bytes are on disk before the job starts.
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("the shop's earlier file");
        }
        int composed = 0, on_window_thread = 0;
        PageJob job = counting_job(total, &composed, &on_window_thread);
        // Sizes are in centimetres: page 3 is 7.62 cm long, which reads back as 216 pt.
        if (sized)
            for (int k = 0; k < total; ++k)
                job.page_sizes.push_back({2.54, 2.54 * (k + 1)});
        PageProgress::test_hook() = [&](PageProgress& p, int written) {
            if (written == cancel_in_callback)
                p.dialog()->cancel();
        };
        QStringList statuses;
        const OutputResult r =
            save_page_job(nullptr, job, path, TEXTS, [&](const QString& s) { statuses << s; });
        // Cleared before the checks, because a failing QCOMPARE returns at once and the hook
        // refers to locals of this function.
        PageProgress::test_hook() = {};

        QCOMPARE(composed, expected_composed);
        QCOMPARE(on_window_thread, 0);
        if (expect_cancelled) {
            QCOMPARE(int(r.outcome), int(OutputOutcome::Cancelled));
            QCOMPARE(statuses.last(), QString("save cancelled"));
            QCOMPARE(read_all(path), QByteArray("the shop's earlier file"));
        } else {
            QCOMPARE(int(r.outcome), int(OutputOutcome::Done));
            QCOMPARE(statuses.last(), QString("saved"));
            QCOMPARE(get_pdf_page_count(path), total);
            const std::vector<QSizeF> pages = pdf_page_sizes_pt(path);
            for (int k = 0; k < total; ++k)
                QVERIFY(std::abs(pages[std::size_t(k)].height() - 72.0 * (sized ? k + 1 : 1)) < 0.01);
        }
    }
}

// A job of one page has no page count to show: the page is made and written on a thread of its
// own while the window paints, and a click on the cancel button as it starts drops the page once
// it is made.
void PageOutputTest::one_page_is_made_away_from_the_window_and_can_be_cancelled_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("left to finish") << false;
    QTest::newRow("cancelled as it starts") << true;
}

void PageOutputTest::one_page_is_made_away_from_the_window_and_can_be_cancelled()
{
    QFETCH(bool, cancel);
    TempDir dir;
    const QString path = dir.file("page.pdf");
    write_all(path, "the shop's earlier file");
    int composed = 0, on_window_thread = 0, hook_calls = 0;
    const PageJob job = counting_job(1, &composed, &on_window_thread);
    QString dialog_text;
    PageProgress::test_hook() = [&](PageProgress& p, int written) {
        ++hook_calls;
        dialog_text = p.dialog()->labelText() + " " + QString::number(written);
        if (cancel)
            p.dialog()->cancel();
    };
    const OutputResult r = save_page_job(nullptr, job, path, TEXTS, [](const QString&) {});
    PageProgress::test_hook() = {};
    QCOMPARE(hook_calls, 1);
    QCOMPARE(dialog_text, QString("saving 0"));
    QCOMPARE(composed, 1);
    QCOMPARE(on_window_thread, 0);
    if (cancel) {
        QCOMPARE(int(r.outcome), int(OutputOutcome::Cancelled));
        QCOMPARE(read_all(path), QByteArray("the shop's earlier file"));
    } else {
        QCOMPARE(int(r.outcome), int(OutputOutcome::Done));
        QCOMPARE(get_pdf_page_count(path), 1);
    }
}

void PageOutputTest::failed_producer_leaves_the_file_and_reports()
{
    TempDir dir;
    const QString path = dir.file("out.pdf");
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("before");
    }
    int composed = 0;
    PageJob job = counting_job(3, &composed);
    // The copy keeps the counting producer callable after job.pages is replaced. Two sheets
    // succeed and the third call throws.
    auto inner = job.pages;
    job.pages = [inner, &composed]() -> std::optional<QImage> {
        if (composed == 2)
            throw ImageError("design.png: cannot be read");
        return inner();
    };
    const OutputResult r = save_page_job(nullptr, job, path, TEXTS, [](const QString&) {});
    QCOMPARE(int(r.outcome), int(OutputOutcome::Failed));
    QCOMPARE(r.status_text, QString("save failed: design.png: cannot be read"));
    QCOMPARE(read_all(path), QByteArray("before"));
}

void PageOutputTest::save_converts_only_through_the_profile_chosen_data()
{
    QTest::addColumn<bool>("printer_has_profile");
    QTest::addColumn<int>("choice");   // the list's entry the operator leaves chosen
    QTest::addColumn<bool>("converted");
    QTest::newRow("no printer with a profile: the plain dialog") << false << 0 << false;
    QTest::newRow("the list left at its first entry") << true << 0 << false;
    QTest::newRow("the printer's profile chosen") << true << 1 << true;
}

void PageOutputTest::save_converts_only_through_the_profile_chosen()
{
    QFETCH(bool, printer_has_profile);
    QFETCH(int, choice);
    QFETCH(bool, converted);
    const auto server = test_print_server();
    const auto second = test_print_server_second_queue();
    if (!server || !second)
        QSKIP(NO_PRINT_SERVER);
    ScopedAppData appdata;
    // Beyond this profile's gamut, so a conversion shows in the pixels.
    const QString profile = "/usr/share/color/icc/colord/SMPTE-C-RGB.icc";
    if (printer_has_profile) {
        PrinterSettings settings;
        settings.profile_path = profile;
        settings.intent = RenderingIntent::RelativeColorimetric;
        settings.measured_x_percent = 99.0;   // a correction that a saved file never gets
        // Both queues with the one profile: it is offered once.
        save_printer_settings(server->printer, settings);
        save_printer_settings(second->printer, settings);
    }

    TempDir dir;
    dialogs::set_responder([&](const dialogs::Request&) {
        dialogs::Answer a;
        a.files = {dir.file("sheet")};
        a.choice = choice;
        return a;
    });
    const PdfSaveChoice save = ask_pdf_save(nullptr);
    QCOMPARE(save.path, dir.file("sheet.pdf"));
    QCOMPARE(int(dialogs::requests().size()), 1);
    const QStringList offered = dialogs::requests().front().choices;
    dialogs::set_responder({});
    if (printer_has_profile)
        QCOMPARE(offered, QStringList({"بدون تحويل الألوان (كما هي)",
                                       server->printer + " — SMPTE-C-RGB.icc"}));
    else
        QVERIFY(offered.isEmpty());

    // One inch of saturated green at 300 DPI.
    const QImage page = solid_image(300, 300, QColor(0, 255, 0), QImage::Format_RGB888);
    PageJob job{images_of({page}), 1, 2.54, 2.54, {}};
    const OutputResult r = save_page_job(nullptr, job, save.path, TEXTS, [](const QString&) {}, save.colour);
    QCOMPARE(int(r.outcome), int(OutputOutcome::Done));
    QCOMPARE(pdf_page_sizes_pt(save.path).at(0), QSizeF(72.0, 72.0));   // never size-corrected
    const QImage back = _render_pages_by_indices(save.path, {0}, 300).at(0).convertToFormat(QImage::Format_RGB888);
    const QImage expected =
        converted ? output_transform(profile, RenderingIntent::RelativeColorimetric)->applied(page) : page;
    QVERIFY(expected != page || !converted);
    QCOMPARE(back, expected);
}

void PageOutputTest::pdf_suffix()
{
    QCOMPARE(with_pdf_suffix("/tmp/sheets"), QString("/tmp/sheets.pdf"));
    // The ending is matched without regard to case and only at the end of the name, so "x.pdf.png"
    // still gains ".pdf". A null path stays empty instead of becoming a bare ".pdf".
    QCOMPARE(with_pdf_suffix("/tmp/sheets.PDF"), QString("/tmp/sheets.PDF"));
    QCOMPARE(with_pdf_suffix("/tmp/ملف.pdf"), QString("/tmp/ملف.pdf"));
    QCOMPARE(with_pdf_suffix("/tmp/ملف.pdf.png"), QString("/tmp/ملف.pdf.png.pdf"));
    QCOMPARE(with_pdf_suffix(QString()), QString());
}

QTEST_MAIN(PageOutputTest)
#include "page_output_test.moc"
