// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ui/shared/status_line.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace vantorel {

StatusLine::StatusLine(QWidget* parent) : QLabel(parent)
{
    setObjectName("statusLabel");
    setWordWrap(false);
    setTextFormat(Qt::PlainText);
    // Its width comes from the row, not from the text: a long message never widens the window.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

QSize StatusLine::minimumSizeHint() const
{
    const QMargins m = contentsMargins();
    return QSize(0, fontMetrics().height() + m.top() + m.bottom());
}

QSize StatusLine::sizeHint() const
{
    const QSize text = QLabel::sizeHint();
    return QSize(text.width(), minimumSizeHint().height());
}

QString StatusLine::shown_text(int width_px) const
{
    const QString whole = text();
    const QFontMetrics metrics = fontMetrics();
    if (metrics.horizontalAdvance(whole) <= width_px)
        return whole;
    const QString ellipsis = QStringLiteral(" …");
    // The longest run of whole words that leaves room for the mark; a first word longer than
    // the line is cut where it must be.
    int end = whole.size();
    while ((end = whole.lastIndexOf(QLatin1Char(' '), end - 1)) > 0) {
        const QString head = whole.left(end);
        if (metrics.horizontalAdvance(head + ellipsis) <= width_px)
            return head + ellipsis;
    }
    return metrics.elidedText(whole, Qt::ElideRight, width_px);
}

void StatusLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    const QRect area = contentsRect();
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    style()->drawItemText(&painter, area, int(align | Qt::TextSingleLine), palette(), isEnabled(),
                          shown_text(area.width()), foregroundRole());
}

}  // namespace vantorel
