// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/pdf/page_list.h"

#include <QStringList>

#include <optional>
#include <unordered_set>

namespace vantorel {

namespace {

// A whole number as the decimal text of its value (Western digits, no leading zeros), or
// nothing when the text is not a run of digits. Kept as text so that a number too long for any
// integer type is still reported exactly as the operator typed its value.
std::optional<QString> whole_number(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    QString digits;
    for (const char32_t ch : text.toUcs4()) {
        if (!QChar::isDigit(ch))   // Unicode decimal digits (Nd), any script
            return std::nullopt;
        const int v = QChar::digitValue(ch);
        if (v < 0 || v > 9)
            return std::nullopt;
        if (!(digits.isEmpty() && v == 0))
            digits += QChar('0' + v);
    }
    return digits.isEmpty() ? QString("0") : digits;
}

// The page number as an int when it lies within 1..page_count.
std::optional<int> page_in_document(const QString& number, int page_count)
{
    if (number.size() > 9)
        return std::nullopt;
    const int v = number.toInt();
    if (v < 1 || v > page_count)
        return std::nullopt;
    return v;
}

QString page_not_found(const QString& number, int page_count)
{
    return "رقم الصفحة " + number + " غير موجود في هذا المستند — المستند يحتوي على "
           + QString::number(page_count) + " صفحة فقط";
}

}  // namespace

PageList _parse_page_spec(const QString& text, int page_count)
{
    PageList result;
    std::unordered_set<int> taken;
    auto take = [&](int page) {
        if (taken.insert(page).second)
            result.page_indices.push_back(page - 1);
    };
    auto fail = [&](QString message) {
        result.page_indices.clear();
        result.error = std::move(message);
        return result;
    };

    for (const QString& raw : text.split(QChar(','))) {
        const QString part = raw.trimmed();
        if (part.isEmpty())
            continue;
        if (part.contains(QChar('-'))) {
            const QStringList ends = part.split(QChar('-'));
            if (ends.size() != 2 || ends[0].trimmed().isEmpty() || ends[1].trimmed().isEmpty())
                return fail("صيغة غير صحيحة في '" + part + "' — النطاق يجب أن يكون مثل '5-8'");
            const std::optional<QString> start = whole_number(ends[0].trimmed());
            const std::optional<QString> end = whole_number(ends[1].trimmed());
            if (!start || !end)
                return fail("صيغة غير صحيحة في '" + part + "' — يجب أن يكون رقمًا صحيحًا");
            const std::optional<int> first = page_in_document(*start, page_count);
            if (!first)
                return fail(page_not_found(*start, page_count));
            const std::optional<int> last = page_in_document(*end, page_count);
            if (!last)
                return fail(page_not_found(*end, page_count));
            const int step = *last >= *first ? 1 : -1;
            for (int p = *first;; p += step) {
                take(p);
                if (p == *last)
                    break;
            }
            continue;
        }
        const std::optional<QString> number = whole_number(part);
        if (!number)
            return fail("'" + part + "' ليس رقمًا صحيحًا");
        const std::optional<int> page = page_in_document(*number, page_count);
        if (!page)
            return fail(page_not_found(*number, page_count));
        take(*page);
    }
    if (result.page_indices.empty())
        return fail("لم يتم إدخال أي رقم صفحة");
    return result;
}

}  // namespace vantorel
