// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/output/maintenance_pages.h"

#include "core/image/raster.h"
#include "core/store/paths.h"

#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPen>

#include <cmath>
#include <optional>

namespace vantorel {

namespace {

QImage blank_page()
{
    QImage page(MAINTENANCE_PAGE_W_PX, MAINTENANCE_PAGE_H_PX, QImage::Format_RGB888);
    page.fill(Qt::white);
    return page;
}

// Fills the pixels x0..x1, y0..y1 (both ends included, clipped to the page) with one colour.
// Written out rather than painted so that every edge is exactly where the page's rules put it.
void fill_box(QImage& page, int x0, int y0, int x1, int y1, QRgb colour)
{
    fill_rect(page, QRect(QPoint(x0, y0), QPoint(x1, y1)), QColor(colour));
}

// The shipped Arabic face, registered once per process; the application's font without it.
QFont page_font(int pixel_size, bool bold = false)
{
    static const std::optional<QString> family = []() -> std::optional<QString> {
        const QString path = _bundle_root() + "/assets/fonts/Cairo-Regular.ttf";
        if (!QFileInfo(path).isFile())
            return std::nullopt;
        const int id = QFontDatabase::addApplicationFont(path);
        const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        return families.isEmpty() ? std::nullopt : std::optional<QString>(families.first());
    }();
    QFont font = family ? QFont(*family) : QGuiApplication::font();
    font.setPixelSize(pixel_size);
    font.setBold(bold);
    return font;
}

constexpr QRgb BLACK = qRgb(0, 0, 0);
constexpr QChar LRM(0x200E);

// A line of the given width centred on position p: p - w/2 ... p + w/2 for odd w.
int lo(int p) { return p - CAL_TICK_WIDTH_PX / 2; }
int hi(int p) { return p + CAL_TICK_WIDTH_PX / 2; }

// The square's corners on the pixel grid; right() and bottom() are the far sides' positions.
QRect square_px()
{
    const int left = calibration_mm_to_px(CAL_SQUARE_LEFT_MM);
    const int top = calibration_mm_to_px(CAL_SQUARE_TOP_MM);
    return QRect(QPoint(left, top), QPoint(calibration_mm_to_px(CAL_SQUARE_LEFT_MM + CAL_SQUARE_SIDE_MM),
                                           calibration_mm_to_px(CAL_SQUARE_TOP_MM + CAL_SQUARE_SIDE_MM)));
}

double tick_length_mm(int d_mm)
{
    if (d_mm % 10 == 0)
        return CAL_CM_TICK_MM;
    return d_mm % 5 == 0 ? CAL_HALF_CM_TICK_MM : CAL_TICK_MM;
}

// The rulers' baselines and ticks and the square's sides, filled straight into the pixels.
void draw_lines(QImage& page)
{
    const int top_base = calibration_mm_to_px(CAL_TOP_RULER_Y_MM);
    fill_box(page, lo(calibration_mm_to_px(CAL_TOP_RULER_FROM_MM)), lo(top_base),
             hi(calibration_mm_to_px(CAL_TOP_RULER_TO_MM)), hi(top_base), BLACK);
    for (int d = CAL_TOP_RULER_FROM_MM; d <= CAL_TOP_RULER_TO_MM; ++d) {
        const int x = calibration_mm_to_px(d);
        fill_box(page, lo(x), top_base, hi(x), calibration_mm_to_px(CAL_TOP_RULER_Y_MM + tick_length_mm(d)), BLACK);
    }

    const int left_base = calibration_mm_to_px(CAL_LEFT_RULER_X_MM);
    fill_box(page, lo(left_base), lo(calibration_mm_to_px(CAL_LEFT_RULER_FROM_MM)), hi(left_base),
             hi(calibration_mm_to_px(CAL_LEFT_RULER_TO_MM)), BLACK);
    for (int d = CAL_LEFT_RULER_FROM_MM; d <= CAL_LEFT_RULER_TO_MM; ++d) {
        const int y = calibration_mm_to_px(d);
        fill_box(page, left_base, lo(y), calibration_mm_to_px(CAL_LEFT_RULER_X_MM + tick_length_mm(d)), hi(y), BLACK);
    }

    const QRect sq = square_px();
    fill_box(page, lo(sq.left()), lo(sq.top()), hi(sq.right()), hi(sq.top()), BLACK);
    fill_box(page, lo(sq.left()), lo(sq.bottom()), hi(sq.right()), hi(sq.bottom()), BLACK);
    fill_box(page, lo(sq.left()), lo(sq.top()), hi(sq.left()), hi(sq.bottom()), BLACK);
    fill_box(page, lo(sq.right()), lo(sq.top()), hi(sq.right()), hi(sq.bottom()), BLACK);
}

// The square's diagonals (anti-aliased: they run at 45 degrees) and every text of the page.
void draw_painted(QPainter& painter, const QString& printer_name, const QDate& date)
{
    painter.setPen(Qt::black);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    const QRect sq = square_px();
    painter.save();
    painter.setPen(QPen(Qt::black, 2));
    painter.drawLine(QPointF(sq.left() + 0.5, sq.top() + 0.5), QPointF(sq.right() + 0.5, sq.bottom() + 0.5));
    painter.drawLine(QPointF(sq.right() + 0.5, sq.top() + 0.5), QPointF(sq.left() + 0.5, sq.bottom() + 0.5));
    painter.restore();

    // Ruler numbers: the distance from the paper's edge in centimetres.
    painter.setFont(page_font(34));
    const int top_text = calibration_mm_to_px(CAL_TOP_RULER_Y_MM + CAL_CM_TICK_MM + 0.8);
    for (int d = CAL_TOP_RULER_FROM_MM; d <= CAL_TOP_RULER_TO_MM; d += 10) {
        const int x = calibration_mm_to_px(d);
        painter.drawText(QRect(x - 60, top_text, 120, 50), Qt::AlignHCenter | Qt::AlignTop, QString::number(d / 10));
    }
    const int left_text = calibration_mm_to_px(CAL_LEFT_RULER_X_MM + CAL_CM_TICK_MM + 1.0);
    for (int d = CAL_LEFT_RULER_FROM_MM; d <= CAL_LEFT_RULER_TO_MM; d += 10) {
        const int y = calibration_mm_to_px(d);
        painter.drawText(QRect(left_text, y - 30, 120, 60), Qt::AlignLeft | Qt::AlignVCenter, QString::number(d / 10));
    }

    // Text in right-to-left order from here on. "100%" is written without a space: a space
    // between the number and the sign would let the sign drift to the number's other side.
    painter.setLayoutDirection(Qt::RightToLeft);

    // Each side's length, outside it: above the top side and beside the right one.
    painter.setFont(page_font(40, true));
    const QString side = "10 سم";
    painter.drawText(QRect(sq.left(), sq.top() - 80, sq.width(), 60), Qt::AlignCenter, side);
    painter.save();
    painter.translate(sq.right() + 70, sq.center().y());
    painter.rotate(90);
    painter.drawText(QRect(-sq.height() / 2, -30, sq.height(), 60), Qt::AlignCenter, side);
    painter.restore();

    // Clear of the left ruler's numbers; right-aligned, as Arabic reads.
    const int left = calibration_mm_to_px(35), right = calibration_mm_to_px(195);
    int y = calibration_mm_to_px(CAL_SQUARE_TOP_MM + CAL_SQUARE_SIDE_MM + 15);
    auto line = [&](const QString& text, const QFont& font, int height) {
        painter.setFont(font);
        const QString shown = QFontMetrics(font).elidedText(text, Qt::ElideMiddle, right - left);
        painter.drawText(QRect(left, y, right - left, height), Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter, shown);
        y += height;
    };
    auto paragraph = [&](const QString& text, const QFont& font) {
        painter.setFont(font);
        QRect box;
        painter.drawText(QRect(left, y, right - left, 1000), Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignTop | Qt::TextWordWrap,
                         text, &box);
        y += box.height() + 20;
    };
    const QFont title = page_font(64, true), body = page_font(46);
    line("صفحة معايرة المقاس: طباعة بنسبة 100%", title, 110);
    // The name as the spooler gives it, kept left to right inside the Arabic line.
    line("الطابعة: " + (printer_name.isEmpty() ? QString("غير محددة") : LRM + printer_name + LRM), body, 80);
    line("التاريخ: " + QString(LRM) + date.toString(Qt::ISODate) + LRM, body, 80);
    y += 30;
    paragraph("قِس ضلع المربع بمسطرة: يجب أن يكون 10 سم تماماً، والمسافة بين العلامتين 1 و 20 على المسطرة "
              "العلوية 19 سم. إن اختلف القياس فالطابعة تصغّر الصفحة أو تكبّرها: اطبع بنسبة 100% دون ملاءمة "
              "للصفحة.",
              body);
}

}  // namespace

QImage nozzle_check_page()
{
    QImage page = blank_page();
    for (int i = 0; i < 4; ++i) {
        const int block_y = 500 + 700 * i;
        for (int j = 0; j < 20; ++j) {
            const int y = block_y + 25 * j;
            fill_box(page, 200, y, 2280, y + 1, INK_COLOURS[i]);
            for (int k = 0; k < 10; ++k) {
                const int x = 200 + 200 * k + 20 * (j % 2);
                fill_box(page, x, y, x + 1, y + 15, INK_COLOURS[i]);
            }
        }
    }
    return page;
}

QImage colour_purge_page()
{
    QImage page = blank_page();
    for (int i = 0; i < 4; ++i)
        fill_box(page, 100 + 570 * i, 300, 620 + 570 * i, 3300, INK_COLOURS[i]);
    return page;
}

int calibration_mm_to_px(double d_mm)
{
    return int(std::lround(d_mm * 300.0 / 25.4));
}

QImage calibration_page(const QString& printer_name, const QDate& date)
{
    QImage page = blank_page();
    {
        QPainter painter(&page);
        draw_painted(painter, printer_name, date);
    }
    // After the painter has ended: the sides cover the diagonals' ends, exactly on their pixels.
    draw_lines(page);
    return page;
}

}  // namespace vantorel
