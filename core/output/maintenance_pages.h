// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The printer-care pages: a nozzle check, a colour purge and an exact-size calibration page,
// each a white A4 sheet at 300 DPI in 8-bit RGB, drawn afresh on every call and printed at
// 21.0 x 29.7 cm. Nothing here shows anything; the maintenance window and vantorel-cli print or
// save what these return.
#include <QDate>
#include <QImage>
#include <QRgb>
#include <QString>

#include <array>

namespace vantorel {

// A4 at 300 DPI rounded to the nearest pixel: 29.7 cm is 3507.87 px, so these pages have 3508
// rows where the truncating centimetre rule of the print canvases would give 3507.
constexpr int MAINTENANCE_PAGE_W_PX = 2480;
constexpr int MAINTENANCE_PAGE_H_PX = 3508;
constexpr double MAINTENANCE_PAGE_WIDTH_CM = 21.0;
constexpr double MAINTENANCE_PAGE_HEIGHT_CM = 29.7;

// The four inks, in the order every page uses them: cyan, magenta, yellow, black.
inline constexpr std::array<QRgb, 4> INK_COLOURS = {qRgb(0, 255, 255), qRgb(255, 0, 255),
                                                    qRgb(255, 255, 0), qRgb(0, 0, 0)};

// Nozzle check. For ink i a block of 20 lines starts at y = 500 + 700 i. Line j lies at
// y = start + 25 j, 2 px thick (rows y and y + 1), from x = 200 to x = 2280 inclusive. It carries
// ten ticks 2 px wide (columns x and x + 1) from its y down to y + 15 inclusive, at
// x = 200 + 200 k, shifted 20 px right on odd lines: a gap in a line or a missing tick shows a
// blocked nozzle. 80 lines and 800 ticks; no text.
QImage nozzle_check_page();

// Colour purge: for ink i a solid bar from (100 + 570 i, 300) to (620 + 570 i, 3300), both
// corners included (521 x 3001 px, 49 px of white between bars), to push ink through the head.
QImage colour_purge_page();

// Where a length of d millimetres from the page's top or left edge falls on the 300 DPI grid:
// round(d * 300 / 25.4). (No whole or tenth millimetre lands on a half pixel.)
int calibration_mm_to_px(double d_mm);

// Calibration page geometry, in millimetres from the page's top-left corner. Ruler numbers give
// the distance from the paper's edge in centimetres, so the rulers also show how far the
// printer shifts the page.
constexpr int CAL_TOP_RULER_FROM_MM = 10;    // top ruler: x from 10 to 200 mm, baseline at y = 10 mm
constexpr int CAL_TOP_RULER_TO_MM = 200;
constexpr int CAL_TOP_RULER_Y_MM = 10;
constexpr int CAL_LEFT_RULER_FROM_MM = 30;   // left ruler: y from 30 to 290 mm, baseline at x = 10 mm
constexpr int CAL_LEFT_RULER_TO_MM = 290;
constexpr int CAL_LEFT_RULER_X_MM = 10;
constexpr double CAL_TICK_MM = 2.0;          // tick lengths away from the baseline
constexpr double CAL_HALF_CM_TICK_MM = 3.5;
constexpr double CAL_CM_TICK_MM = 6.0;
constexpr int CAL_TICK_WIDTH_PX = 3;         // ticks, baselines and the square's sides: centred
constexpr int CAL_SQUARE_LEFT_MM = 55;       // the 10 x 10 cm square, centred across the page
constexpr int CAL_SQUARE_TOP_MM = 60;
constexpr int CAL_SQUARE_SIDE_MM = 100;

// Calibration page: millimetre rulers along the top and the left edge (a tick every millimetre,
// longer every half centimetre, longest and numbered every centimetre), a 10 x 10 cm square with
// its diagonals, the printer's name and the date, and a line saying what to measure. A line of
// width w centred on position p covers the pixels p - w/2 ... p + w/2. An empty printer name
// is shown as not given; a name too long for the line is elided.
QImage calibration_page(const QString& printer_name, const QDate& date);

}  // namespace vantorel
