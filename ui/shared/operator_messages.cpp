// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ui/shared/operator_messages.h"

#include "core/base/errors.h"

#include <QLabel>

namespace vantorel {

// Turns a failure into the text a window shows for it. The overload taking a kind is a fixed table
// from ErrorKind to an Arabic sentence; the overload taking an exception gets its kind from
// error_kind, looks it up there, and falls back on error_text when the table gives an empty
// string. failure_text puts the caller's prefix before that result, and set_status_line splits a
// text between a label and its tooltip. Nothing is kept between calls.
QString operator_reason(ErrorKind kind)
{
    // Without a default label, a kind that has no case here also reaches the empty return, so the
    // exception overload shows that error's own text.
    switch (kind) {
    case ErrorKind::OutOfMemory:
        return QStringLiteral("لا تكفي ذاكرة الجهاز لهذا المقاس");
    case ErrorKind::DiskFull:
        return QStringLiteral("لا توجد مساحة كافية على القرص");
    case ErrorKind::NoPrinter:
        return QStringLiteral("لا توجد طابعة افتراضية: اختر طابعة من إعدادات الطابعات في النظام");
    case ErrorKind::PrintServiceUnreachable:
        return QStringLiteral("تعذّر الوصول إلى خدمة الطباعة");
    case ErrorKind::TimedOut:
        return QStringLiteral("لم تنتهِ أداة الطباعة في الوقت المحدد");
    case ErrorKind::PrintToolFailed:
        return QStringLiteral("فشلت أداة الطباعة في إرسال الملف إلى الطابعة");
    case ErrorKind::SizeTooSmall:
        return QStringLiteral("المقاس صغير جدًا لهذه الدقة");
    case ErrorKind::UnreadableImage:
        return QStringLiteral("الملف ليس صورة صالحة أو أنه تالف أو غير موجود");
    case ErrorKind::DamagedPresets:
        return QStringLiteral("ملف المقاسات تالف أو لا يمكن قراءته");
    case ErrorKind::ProtectedPdf:
        return QStringLiteral("ملف PDF محمي بكلمة مرور");
    case ErrorKind::UnreadablePdf:
        return QStringLiteral("ملف PDF تالف أو لا يمكن قراءته");
    case ErrorKind::OutputRefused:
        return QStringLiteral("تعذّرت الكتابة في المكان المختار");
    // Told by their own text, which names the size or the value.
    case ErrorKind::Failed:
    case ErrorKind::BadUsage:
    case ErrorKind::SizeTooLarge:
    case ErrorKind::OverlapTooWide:
        break;
    }
    return QString();
}

QString operator_reason(const std::exception& error)
{
    const QString reason = operator_reason(error_kind(error));
    return reason.isEmpty() ? error_text(error) : reason;
}

QString failure_text(const QString& prefix, const std::exception& error)
{
    return prefix + operator_reason(error);
}

void set_status_line(QLabel* label, const QString& text, const QString& detail)
{
    // One short line: a long reason never pushes the buttons or grows the window.
    label->setText(text.section(QLatin1Char('\n'), 0, 0));
    // With text "A\nB" and detail "C" the label shows "A" and the tooltip "A\nB\n\nC". A detail
    // equal to the text is not repeated.
    QString tip = text;
    if (!detail.isEmpty() && detail != text)
        tip += QStringLiteral("\n\n") + detail;
    label->setToolTip(tip);
}

}  // namespace vantorel
