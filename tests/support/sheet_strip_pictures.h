// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The strip of sheets as the operator meets it: the colour in the middle of a picture, and a
// click on a picture.
#include "ui/shared/sheet_strip.h"

#include <QColor>
#include <QTest>

namespace vantorel {

// Invalid while the picture is not made.
inline QColor strip_picture_colour(const SheetStrip& strip, int index)
{
    const QIcon icon = strip.item(index)->icon();
    if (icon.isNull())
        return QColor();
    const QImage picture = icon.pixmap(strip.iconSize()).toImage();
    return picture.pixelColor(picture.width() / 2, picture.height() / 2);
}

inline void click_strip_picture(SheetStrip& strip, int index)
{
    strip.scrollToItem(strip.item(index));
    QTest::mouseClick(strip.viewport(), Qt::LeftButton, {}, strip.visualItemRect(strip.item(index)).center());
}

// Colours alike within what smooth scaling and rendering leave.
inline bool alike(QColor a, QColor b, int tolerance = 12)
{
    return a.isValid() && b.isValid() && std::abs(a.red() - b.red()) <= tolerance
           && std::abs(a.green() - b.green()) <= tolerance && std::abs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace vantorel
