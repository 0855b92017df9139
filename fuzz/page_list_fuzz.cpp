// SPDX-License-Identifier: AGPL-3.0-or-later
// The page-list grammar ("1, 5-8, 12") against any text and document length: it never throws,
// and a list it accepts holds only pages of the document, each once.
#include "core/pdf/page_list.h"
#include "fuzz/fuzz_support.h"

#include <unordered_set>

using namespace vantorel;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    // The first two bytes are the document's page count, the rest the typed text.
    const int page_count = data[0] | (data[1] << 8);
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
    const PageList r = _parse_page_spec(text, page_count);
    if (r.ok()) {
        if (r.page_indices.empty())
            __builtin_trap();
        std::unordered_set<int> seen;
        for (const int i : r.page_indices)
            if (i < 0 || i >= page_count || !seen.insert(i).second)
                __builtin_trap();
    } else if (!r.page_indices.empty()) {
        __builtin_trap();
    }
    return 0;
}
