// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The page-number grammar shared by the N-up window and `vantorel-cli nup`: "1, 5-8, 12".
//
// Parts are separated by "," (U+002C only); a part holding "-" (U+002D only) is a range, ascending
// or descending; everything else is one page number. Numbers are runs of decimal digits of any
// script (so Arabic-Indic digits work), leading zeros allowed; pages are 1-based in the text and
// 0-based in the result; a page already taken is skipped wherever it comes again. Parsing stops
// at the first bad part, read left to right, with a message in Arabic for the operator.
#include <QString>

#include <vector>

namespace vantorel {

// The pages a text names, or why it names none.
struct PageList
{
    std::vector<int> page_indices;   // 0-based, in the order typed
    QString error;                   // empty on success
    bool ok() const { return error.isEmpty(); }
};

// Public, whatever the leading underscore suggests: it is this function's established name.
// Parses text against a document of page_count pages. Never throws for bad text.
PageList _parse_page_spec(const QString& text, int page_count);

}  // namespace vantorel
