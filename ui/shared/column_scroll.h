// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// A column of settings that scrolls vertically when the window is too short for it and is as
// wide as its content, never scrolled sideways; frameless and transparent over the theme, and
// no stop of its own in the Tab order (a focused control inside is scrolled into view anyway).
#include <QScrollArea>

namespace vantorel {

class ColumnScroll : public QScrollArea
{
public:
    // `name` is the object name the transparency rule is written for.
    ColumnScroll(const QString& name, QWidget* parent);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;   // the content's width, at most 160 px of its height

private:
    QSize with_bar(QSize inner) const;
};

}  // namespace vantorel
