/*
 * Maps a caught exception to a short Arabic reason and puts such text on a status label. The
 * exception's type picks the group of failures, and case-insensitive fragments of its English text
 * pick the sentence within it, so rewording a core message can change which reason appears. The
 * order of the tests matters: the first match wins.
 */
#include "ui/shared/operator_messages.h"

#include "core/base/errors.h"

#include <QLabel>

#include <new>

namespace vantorel {

namespace {

bool mentions(const QString& text, const char* what)
{
    return text.contains(QLatin1String(what), Qt::CaseInsensitive);
}

}  // namespace

QString operator_reason(const std::exception& error)
{
    const QString text = error_text(error);
    // Matched by type, before any text is looked at: what bad_alloc says varies between standard
    // libraries.
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return QStringLiteral("لا تكفي ذاكرة الجهاز لهذا المقاس");
    // A full disk reads alike whichever writer met it.
    if (mentions(text, "No space left") || mentions(text, "disk full") || mentions(text, "not enough space"))
        return QStringLiteral("لا توجد مساحة كافية على القرص");
    // A full disk is already ruled out here, so a PrintError saying "No space left" gets the disk
    // reason. Within a type, specific phrases come before the sentence that covers the rest.
    if (dynamic_cast<const PrintError*>(&error)) {
        if (mentions(text, "No default printer"))
            return QStringLiteral("لا توجد طابعة افتراضية: اختر طابعة من إعدادات الطابعات في النظام");
        if (mentions(text, "print server") || mentions(text, "scheduler"))
            return QStringLiteral("تعذّر الوصول إلى خدمة الطباعة");
        if (mentions(text, "did not finish"))
            return QStringLiteral("لم تنتهِ أداة الطباعة في الوقت المحدد");
        return QStringLiteral("فشلت أداة الطباعة في إرسال الملف إلى الطابعة");
    }
    if (dynamic_cast<const ImageError*>(&error)) {
        if (mentions(text, "has no pixels"))
            return QStringLiteral("المقاس صغير جدًا لهذه الدقة");
        return QStringLiteral("الملف ليس صورة صالحة أو أنه تالف أو غير موجود");
    }
    if (dynamic_cast<const PresetsError*>(&error))
        return QStringLiteral("ملف المقاسات تالف أو لا يمكن قراءته");
    if (dynamic_cast<const PdfError*>(&error)) {
        if (mentions(text, "password"))
            return QStringLiteral("ملف PDF محمي بكلمة مرور");
        if (mentions(text, "cannot write"))
            return QStringLiteral("تعذّرت الكتابة في المكان المختار");
        return QStringLiteral("ملف PDF تالف أو لا يمكن قراءته");
    }
    // Reached by errors of none of the types above, which have all returned by now.
    if (mentions(text, "cannot write") || mentions(text, "Permission denied"))
        return QStringLiteral("تعذّرت الكتابة في المكان المختار");
    return text;
}

QString failure_text(const QString& prefix, const std::exception& error)
{
    return prefix + operator_reason(error);
}

void set_status_line(QLabel* label, const QString& text, const QString& detail)
{
    // One short line: a long reason never pushes the buttons or grows the window.
    label->setText(text.section(QLatin1Char('\n'), 0, 0));
    QString tip = text;
    // A detail equal to the text would show twice. With the text "A\nB" and the detail "C", the
    // label shows A and the tooltip shows A, B, a blank line, then C.
    if (!detail.isEmpty() && detail != text)
        tip += QStringLiteral("\n\n") + detail;
    label->setToolTip(tip);
}

}  // namespace vantorel
