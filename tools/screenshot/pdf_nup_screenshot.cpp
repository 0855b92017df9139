// SPDX-License-Identifier: AGPL-3.0-or-later
// Renders the PDF N-up window offscreen at 1280 x 720 for the README, with an eight-page
// catalogue loaded, two pages left out, one dragged to the front and a 4-up A4 sheet shown:
//   build/tools/pdf_nup_screenshot [OUT.png] [FONT.ttf]
// OUT defaults to docs/pdf_nup.png in the source tree; FONT to the shipped Cairo file. The user's
// own presets are never touched: the window runs on a throw-away user data folder.
#include "core/store/presets.h"
#include "tests/support/fixtures.h"
#include "tools/screenshot/screenshot_run.h"
#include "ui/shared/dialogs.h"
#include "ui/tools/pdf_nup/pdf_nup_window.h"

#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFont>
#include <QLinearGradient>
#include <QListWidget>
#include <QMimeData>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QSpinBox>

#include <cstdio>
#include <memory>

using namespace vantorel;

namespace {

// A shop's gift catalogue: one product a page, with a coloured band, a design panel and the
// page number large enough to read in a thumbnail.
void write_catalogue(const QString& path, const QString& family)
{
    const char* products[] = {"كوب سيراميك", "قاعدة أكواب", "ميدالية مفاتيح", "لوحة خشبية",
                              "وسادة مطبوعة", "تيشيرت قطني", "ساعة حائط", "بازل صور"};
    const QColor colours[] = {QColor("#e76f51"), QColor("#2a9d8f"), QColor("#e9c46a"),
                              QColor("#264653"), QColor("#f4a261"), QColor("#6d597a"),
                              QColor("#b56576"), QColor("#457b9d")};
    QPdfWriter pdf(path);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setResolution(72);
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p(&pdf);
    const QRect page = p.viewport();
    for (int i = 0; i < 8; ++i) {
        if (i > 0)
            pdf.newPage();
        p.fillRect(page, Qt::white);
        p.fillRect(QRect(0, 0, page.width(), 120), colours[i]);
        p.setPen(Qt::white);
        p.setFont(QFont(family, 30, QFont::Bold));
        p.drawText(QRect(30, 20, page.width() - 60, 80), Qt::AlignRight | Qt::AlignVCenter,
                   QString::fromUtf8(products[i]));
        QLinearGradient panel(0, 170, 0, 600);
        panel.setColorAt(0, colours[i].lighter(150));
        panel.setColorAt(1, colours[i].darker(120));
        p.setPen(Qt::NoPen);
        p.setBrush(panel);
        p.drawRoundedRect(QRect(60, 170, page.width() - 120, 430), 30, 30);
        p.setBrush(QColor(255, 255, 255, 200));
        p.drawEllipse(QPoint(page.width() / 2, 385), 120, 120);
        p.setPen(QColor("#333333"));
        p.setFont(QFont(family, 16));
        p.drawText(QRect(60, 630, page.width() - 120, 40), Qt::AlignRight,
                   QString::fromUtf8("طباعة بالتسامي الحراري بألوان ثابتة"));
        p.setPen(colours[i]);
        p.setFont(QFont(family, 120, QFont::Bold));
        p.drawText(QRect(0, 660, page.width(), 170), Qt::AlignCenter, QString::number(i + 1));
    }
}

// Drops the item of `page` (0-based) onto the leading half of the first item, through the
// list's own drop handling.
void drag_to_front(QListWidget* list, int page)
{
    const std::unique_ptr<QMimeData> data(list->model()->mimeData({list->model()->index(page, 0)}));
    const QRect first = list->visualItemRect(list->item(0));
    const QPoint at(first.right() - first.width() / 4, first.center().y());
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(at, actions, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &enter);
    QDropEvent drop(at, actions, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &drop);
}

}  // namespace

int main(int argc, char** argv)
{
    ScreenshotRun run(argc, argv, "pdf_nup.png");
    const QString& family = run.family;

    TempDir dir;
    const QString catalogue = dir.file("كتالوج الهدايا.pdf");
    write_catalogue(catalogue, family);

    PdfNupWindow window;
    window.resize(1280, 720);
    window.show();
    QApplication::processEvents();

    dialogs::set_responder([&](const dialogs::Request&) {
        dialogs::Answer a;
        a.files = {catalogue};
        return a;
    });
    window.findChild<QPushButton*>("secondaryAccentBtn")->click();
    dialogs::set_responder({});
    QApplication::processEvents();

    auto* list = window.findChild<QListWidget*>("pagesList");
    list->item(2)->setCheckState(Qt::Unchecked);   // pages 3 and 7 left out
    list->item(6)->setCheckState(Qt::Unchecked);
    drag_to_front(list, 4);                          // page 5 first
    auto* sheets = window.findChild<QComboBox*>("sheetCombo");
    sheets->setCurrentIndex(sheets->findData("a4"));
    window.findChild<QSpinBox*>("perSheetSpin")->setValue(4);
    window.findChild<QPushButton*>("accentBtn")->click();
    QApplication::processEvents();

    return run.save(window);
}
