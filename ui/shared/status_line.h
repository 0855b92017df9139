// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// A window's status line: one row of its own, as wide as the window gives it, never wider. A
// text too long for it is cut after the last whole word that fits, with "…"; the tooltip holds
// the whole text (the window puts it there together with any English detail).
#include <QLabel>

namespace vantorel {

class StatusLine : public QLabel
{
    Q_OBJECT
public:
    explicit StatusLine(QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;
    // The text as drawn in `width_px`: whole when it fits, else whole words and "…".
    QString shown_text(int width_px) const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace vantorel
