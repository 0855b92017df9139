// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Numbers, units and Latin words inside Arabic text. Under a right-to-left layout the Unicode
// bidirectional algorithm reorders a run such as "180°C" around its neutral characters
// ("C°180"), and "20 × 9.5 سم · 300 DPI" comes out with its numbers swapped. Wrapping
// each left-to-right run in directional isolates (LRI ... PDI) keeps the run in its own order and
// places it as one unit in the Arabic line; the text itself is unchanged.
#include <QString>

namespace vantorel {

inline constexpr char16_t LRI = u'\u2066';   // left-to-right isolate
inline constexpr char16_t PDI = u'\u2069';   // pop directional isolate

// The text as one left-to-right unit: LRI + text + PDI.
QString ltr(const QString& text);

// Every maximal left-to-right run (Latin letters and European digits, with the spaces, signs and
// multiplication signs between them) wrapped in an isolate; Arabic text and runs already isolated stay as
// they are. What every window shows where a number or Latin word sits in Arabic text.
QString isolate_ltr_runs(const QString& text);

}  // namespace vantorel
