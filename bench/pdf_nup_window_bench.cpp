// SPDX-License-Identifier: AGPL-3.0-or-later
// The N-up window, offscreen, timed through its own widgets (bench/pdf_nup_window.sh runs it):
//
//   pdf_nup_window_bench fixtures DIR        writes text40/200/400/500.pdf into DIR
//   pdf_nup_window_bench open PDF [RUNS]     a click on the picker until every thumbnail is in
//                                            the list and the list is laid out and painted
//   pdf_nup_window_bench typed PDF [RUNS]    Return in the page-numbers field: the handler
//                                            alone, and with the list laid out and painted again
//   pdf_nup_window_bench save PDF N OUT      every page, N per A4 sheet, saved to OUT (one run;
//                                            peak memory is measured from outside)
// Medians over RUNS (default 5). The file dialog is answered by the test responder.
#include "core/store/presets.h"
#include "tests/support/fixtures.h"
#include "tests/support/pdf_fixtures.h"
#include "ui/shared/dialogs.h"
#include "ui/tools/pdf_nup/pdf_nup_window.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace vantorel;

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void answer_with(const QString& path)
{
    dialogs::set_responder([path](const dialogs::Request&) {
        dialogs::Answer a;
        a.files = {path};
        return a;
    });
}

// Lays the list out and paints what it shows, as the next frame on screen would.
void show_list(QListWidget* list)
{
    QApplication::processEvents();
    list->viewport()->grab();
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setLayoutDirection(Qt::RightToLeft);
    const QStringList a = app.arguments();
    if (a.size() >= 3 && a[1] == "fixtures") {
        QDir().mkpath(a[2]);
        for (int n : {40, 200, 400, 500})
            write_text_pdf(a[2] + QString("/text%1.pdf").arg(n), n);
        return 0;
    }

    ScopedAppData appdata;
    _init_user_data();
    PdfNupWindow window;
    window.resize(1280, 760);
    window.show();
    QApplication::processEvents();
    auto* list = window.findChild<QListWidget*>("pagesList");
    auto* pick = window.findChild<QPushButton*>("secondaryAccentBtn");

    if (a.size() >= 3 && a[1] == "open") {
        const int runs = a.size() > 3 ? a[3].toInt() : 5;
        answer_with(a[2]);
        std::vector<double> t;
        for (int i = 0; i < runs; ++i) {
            const auto start = Clock::now();
            pick->click();
            show_list(list);
            t.push_back(ms_since(start));
        }
        std::printf("open %d pages to all thumbnails shown: median %.1f ms over %d runs\n",
                    list->count(), median(t), runs);
        return 0;
    }
    if (a.size() >= 3 && a[1] == "typed") {
        const int runs = a.size() > 3 ? a[3].toInt() : 5;
        answer_with(a[2]);
        pick->click();
        show_list(list);
        auto* edit = window.findChild<QLineEdit*>("pageNumbersEdit");
        // Two lists that move nearly every item, applied in turn.
        const QString lists[] = {"500-1", "1, 5-8, 12, 250-100, 400-480, 30-60, 499"};
        std::vector<double> handler, shown;
        for (int i = 0; i < runs; ++i) {
            edit->setText(lists[i % 2]);
            const auto start = Clock::now();
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(edit, &enter);
            handler.push_back(ms_since(start));
            show_list(list);
            shown.push_back(ms_since(start));
            const int first_page = list->item(0)->data(PdfNupWindow::PAGE_INDEX_ROLE).toInt() + 1;
            if (first_page != (i % 2 == 0 ? 500 : 1)) {
                std::fprintf(stderr, "the list was not applied (page %d first)\n", first_page);
                return 1;
            }
        }
        std::printf("typed list on %d pages: median %.1f ms to apply, %.1f ms with the list "
                    "laid out and painted, over %d runs\n",
                    list->count(), median(handler), median(shown), runs);
        return 0;
    }
    if (a.size() >= 5 && a[1] == "save") {
        answer_with(a[2]);
        pick->click();
        auto* sheets = window.findChild<QComboBox*>("sheetCombo");
        sheets->setCurrentIndex(sheets->findData("a4"));
        window.findChild<QSpinBox*>("perSheetSpin")->setValue(a[3].toInt());
        window.findChild<QPushButton*>("accentBtn")->click();
        answer_with(a[4]);
        const auto start = Clock::now();
        window.findChild<QPushButton*>("savePdfBtn")->click();
        const QString status = window.findChild<QLabel*>("statusLabel")->text();
        std::printf("save %d pages, %s per A4 sheet: %.2f s (%s)\n", list->count(),
                    qPrintable(a[3]), ms_since(start) / 1000, qPrintable(status));
        return status == QStringLiteral("تم الحفظ بنجاح") ? 0 : 1;
    }
    std::fprintf(stderr, "usage: pdf_nup_window_bench fixtures DIR | open PDF [RUNS] | "
                         "typed PDF [RUNS] | save PDF N OUT\n");
    return 2;
}
