// SPDX-License-Identifier: AGPL-3.0-or-later
// Renders the multi-design window offscreen with a shop's job on A4 (mug wraps, coasters and
// keychains), one coaster selected and the packing report showing, for the README:
//   build/tools/multi_layout_screenshot [--roll] [OUT.png] [FONT.ttf]
// With --roll the job (T-shirt prints added) goes on a 61 cm roll whose pages are at most 120 cm
// long, the page's length and the roll used showing. OUT defaults to docs/multi_layout.png
// (docs/multi_layout_roll.png with --roll) in the source tree; FONT to the shipped Cairo file.
// The window runs on a throw-away user data folder.
#include "core/store/presets.h"
#include "tests/support/fixtures.h"
#include "tools/screenshot/screenshot_run.h"
#include "ui/shared/dialogs.h"
#include "ui/shared/widgets.h"
#include "ui/tools/multi_layout/multi_layout_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTableWidget>

#include <cmath>
#include <cstdio>
#include <set>

using namespace vantorel;

namespace {

// A design at 300 DPI for its product: a gradient, a few soft circles and a caption.
QImage demo_design(int w, int h, QColor from, QColor to, const QString& caption, const QString& family)
{
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0.0, from);
    g.setColorAt(1.0, to);
    p.fillRect(img.rect(), g);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 7; ++i) {
        p.setBrush(QColor(255, 255, 255, 40 + 12 * i));
        const double r = std::min(w, h) * (0.10 + 0.05 * i);
        p.drawEllipse(QPointF(w * (0.15 + 0.12 * i), h * (0.3 + 0.08 * std::sin(i * 1.7))), r, r);
    }
    QFont font(family, 10, QFont::Bold);
    font.setPixelSize(std::max(12, h / 4));
    p.setFont(font);
    p.setPen(QColor(255, 255, 255, 240));
    p.drawText(img.rect(), Qt::AlignCenter, caption);
    return img;
}

}  // namespace

int main(int argc, char** argv)
{
    // --roll may stand anywhere; what is left is OUT and FONT.
    bool on_roll = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--roll")
            on_roll = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    ScreenshotRun run(argc, argv, on_roll ? "multi_layout_roll.png" : "multi_layout.png");
    const QString& family = run.family;

    TempDir dir;
    // Each design at its product's size at 300 DPI.
    QStringList files = {
        save_image(demo_design(2362, 1122, QColor("#1d2b64"), QColor("#f8786b"), "قهوة الصباح", family),
                   dir.file("كوب قهوة.jpg"), 90),
        save_image(demo_design(1063, 1063, QColor("#0f766e"), QColor("#a7f3d0"), "بيتي", family),
                   dir.file("coaster home.jpg"), 90),
        save_image(demo_design(591, 591, QColor("#7c2d12"), QColor("#fbbf24"), "م", family),
                   dir.file("keychain M.png")),
    };

    if (on_roll)
        files << save_image(demo_design(2480, 3508, QColor("#4c1d95"), QColor("#f472b6"), "فريق", family),
                            dir.file("tshirt team.jpg"), 90);

    MultiLayoutWindow window;
    window.resize(1280, 720);
    window.show();
    QApplication::processEvents();

    dialogs::set_responder([&](const dialogs::Request&) {
        dialogs::Answer a;
        a.files = files;
        return a;
    });
    for (QPushButton* b : window.findChildren<QPushButton*>())
        if (b->text() == "📁 إضافة صور (اختيار متعدد)")
            b->click();
    dialogs::set_responder({});

    // Sizes and copies through the rows' own widgets, as the operator sets them.
    auto* table = window.findChild<QTableWidget*>("designTable");
    struct Row { const char* key; int copies; };
    const std::vector<Row> rows =
        on_roll ? std::vector<Row>{{"mug_11oz", 12}, {"coaster", 24}, {"keychain", 40}, {"tshirt_a4", 6}}
                : std::vector<Row>{{"mug_11oz", 4}, {"coaster", 10}, {"keychain", 20}};
    for (int row = 0; row < int(rows.size()); ++row) {
        auto* sizes = table->cellWidget(row, 1)->findChild<QComboBox*>();
        sizes->setCurrentIndex(sizes->findData(rows[std::size_t(row)].key));
    }
    for (int row = 0; row < int(rows.size()); ++row)
        table->cellWidget(row, 2)->findChild<NumberSpinner*>()->setValue(rows[std::size_t(row)].copies);
    QApplication::processEvents();

    if (on_roll) {
        // The shop's roll typed in: its width, and the longest page its cutter takes.
        window.findChild<QCheckBox*>("rollCheckBox")->setChecked(true);
        window.findChild<QDoubleSpinBox*>("rollWidthSpin")->setValue(61.0);
        window.findChild<QDoubleSpinBox*>("rollLengthSpin")->setValue(120.0);
        table->setFocus();
        return run.save(window);
    }

    // Go to the sheet holding the most different designs and click a coaster there.
    std::size_t mixed = 0, most = 0;
    for (std::size_t i = 0; i < window.last_pages.size(); ++i) {
        std::set<int> ids;
        for (const Placement& p : window.last_pages[i])
            ids.insert(p.id);
        if (ids.size() > most) {
            most = ids.size();
            mixed = i;
        }
    }
    for (std::size_t i = 0; i < mixed; ++i)
        window.findChild<QPushButton*>("nextPageBtn")->click();
    for (const Placement& p : window.last_pages[mixed])
        if (p.id == window.designs[1]->id) {
            emit window.findChild<ZoomableImageView*>("sheetPreview")
                ->imageClicked((p.x_cm + p.width_cm / 2) / *window.sheet_w,
                               (p.y_cm + p.height_cm / 2) / *window.sheet_h);
            break;
        }
    table->setFocus();   // where the operator's attention is after picking the coaster
    QApplication::processEvents();

    return run.save(window);
}
