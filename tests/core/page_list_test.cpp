// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/pdf/page_list.h"

#include <gtest/gtest.h>

using namespace vantorel;

namespace {
// The number is an int, so the case with 123456789012345678901, which does not fit a 32-bit int,
// spells out its whole message instead of calling this.
QString not_found(int number, int count)
{
    return "رقم الصفحة " + QString::number(number) + " غير موجود في هذا المستند — المستند يحتوي على "
           + QString::number(count) + " صفحة فقط";
}
QString bad_range(const QString& part)
{
    return "صيغة غير صحيحة في '" + part + "' — النطاق يجب أن يكون مثل '5-8'";
}
// The argument is the whole text between two commas, so the message quotes the range entire and
// not just the end that is wrong: 'a-3', not 'a'.
QString range_not_number(const QString& part)
{
    return "صيغة غير صحيحة في '" + part + "' — يجب أن يكون رقمًا صحيحًا";
}
// For a part with no hyphen in it. The hyphen decides which message applies: -3 is a malformed
// range, while +3 is merely not a number.
QString not_number(const QString& part) { return "'" + part + "' ليس رقمًا صحيحًا"; }
const QString NOTHING = "لم يتم إدخال أي رقم صفحة";
}  // namespace

// Pages keep the order in which they were typed, and a repeat gives way to its first appearance:
// "5, 1-5" gives 5, 1, 2, 3, 4.
TEST(PageList, GrammarAndMessagesOnATwentyPageDocument)
{
    // pages_1based holds the numbers as a user types them. It is empty in each failing case, so
    // the last check also demands that pages read before the error are dropped: "1, 2, 99, abc"
    // must yield no indices, not 0 and 1.
    struct Case { const char* name; QString text; std::vector<int> pages_1based; QString error; };
    const Case cases[] = {
        {"list and range", "1, 5-8, 12", {1, 5, 6, 7, 8, 12}, {}},
        {"descending range", "8-5", {8, 7, 6, 5}, {}},
        {"repeat inside a range skipped", "1-3, 2", {1, 2, 3}, {}},
        {"repeat later skipped", "5, 1-5", {5, 1, 2, 3, 4}, {}},
        {"empty parts ignored", "3,,7,", {3, 7}, {}},
        {"spaces around parts", "3 , 7", {3, 7}, {}},
        {"spaces around range ends", " 2 - 4 ", {2, 3, 4}, {}},
        {"leading zeros", "05", {5}, {}},
        {"one-page range", "4-4", {4}, {}},
        {"arabic-indic digits", "١, ٣-٥", {1, 3, 4, 5}, {}},
        {"only a comma", ",", {}, NOTHING},
        {"only commas and spaces", " , ,  ", {}, NOTHING},
        {"zero", "0", {}, not_found(0, 20)},
        {"past the end", "21", {}, not_found(21, 20)},
        {"range end past the end", "2-25", {}, not_found(25, 20)},
        {"range start past the end", "25-2", {}, not_found(25, 20)},
        {"leading zeros in a range", "007-30", {}, not_found(30, 20)},
        {"huge number printed whole", "123456789012345678901", {}, "رقم الصفحة 123456789012345678901 غير موجود في هذا المستند — المستند يحتوي على 20 صفحة فقط"},
        {"open range", "5-", {}, bad_range("5-")},
        {"two hyphens", "1-2-3", {}, bad_range("1-2-3")},
        {"leading hyphen", "-3", {}, bad_range("-3")},
        {"range with a word", "a-3", {}, range_not_number("a-3")},
        {"range with a decimal", "1-2.5", {}, range_not_number("1-2.5")},
        {"word", "abc", {}, not_number("abc")},
        {"decimal", "3.5", {}, not_number("3.5")},
        {"exponent", "1e2", {}, not_number("1e2")},
        {"plus sign", "+3", {}, not_number("+3")},
        {"arabic comma is no separator", "1، 5", {}, not_number("1، 5")},
        {"first error wins", "abc, 99", {}, not_number("abc")},
        {"stops at the first error after good parts", "1, 2, 99, abc", {}, not_found(99, 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PageList r = _parse_page_spec(c.text, 20);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.ok(), c.error.isEmpty());
        // The parser returns indices counted from zero, so 5-8 is expected as 4, 5, 6, 7.
        std::vector<int> expected;
        for (int p : c.pages_1based)
            expected.push_back(p - 1);
        EXPECT_EQ(r.page_indices, expected);
    }
}
