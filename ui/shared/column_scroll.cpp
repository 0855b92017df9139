// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ui/shared/column_scroll.h"

#include <QScrollBar>

#include <algorithm>

namespace vantorel {

// Scrolls a column vertically and sizes itself from the widget inside it. Both size hints take
// that widget's hint and pass it through with_bar, which adds the vertical bar's width, so the bar
// takes no room from content that cannot be scrolled sideways.
ColumnScroll::ColumnScroll(const QString& name, QWidget* parent) : QScrollArea(parent)
{
    setObjectName(name);
    setFocusPolicy(Qt::NoFocus);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QString("QScrollArea#%1, QScrollArea#%1 > QWidget > QWidget { background: transparent; }")
                      .arg(name));
    viewport()->setAutoFillBackground(false);
}

QSize ColumnScroll::sizeHint() const
{
    return with_bar(widget() ? widget()->sizeHint() : QSize());
}

QSize ColumnScroll::minimumSizeHint() const
{
    const QSize inner = widget() ? widget()->minimumSizeHint() : QSize();
    // Content 600 px high asks for 160 and scrolls the rest; 90 px stays 90.
    return with_bar(QSize(inner.width(), std::min(inner.height(), 160)));
}

QSize ColumnScroll::with_bar(QSize inner) const
{
    return inner + QSize(verticalScrollBar()->sizeHint().width(), 0);
}

}  // namespace vantorel
