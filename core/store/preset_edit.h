// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Adding, changing and removing Presets. The preset manager and `vantorel-cli presets add/remove`
// both go through here, so a product typed on the command line is stored exactly as one typed
// into the form: the same key, the same rounding, the same unrolled width for a round product.
#include "core/store/presets.h"

#include <QString>
#include <QtGlobal>

namespace vantorel {

// What the form's number fields and the command line accept, in centimetres, inclusive.
constexpr double MIN_DIMENSION_CM = 0.1;
constexpr double MAX_DIMENSION_CM = 200.0;
bool is_valid_dimension_cm(double value_cm);

// Two decimals, correctly rounded from the double's exact binary value, halves to even: 2.675
// is stored as 2.67499999... and gives 2.67; 0.125 is exact and gives 0.12. The result is the
// double nearest that two-decimal number, so it is written back with at most two decimals.
double round_cm(double value_cm);

// A round product (mug, bottle) is entered by its diameter; the canvas needs the unrolled width.
// Stored width = round_cm(round_cm(diameter) * pi); 7.5 gives 23.56, 8.2 gives 25.76.
double diameter_to_width_cm(double diameter_cm);
// The diameter shown again when a round product is edited: round_cm(width / pi); 23.56 gives 7.5.
double width_to_diameter_cm(double width_cm);

qint64 seconds_since_epoch();

// Public, whatever the leading underscore suggests: it is this function's established name.
// The key a new Preset is derived from its name: every run of characters other than the ASCII
// letters and digits becomes one "_", "_" is stripped from both ends and the rest lower-cased
// ("Mug 11oz" gives "mug_11oz"). A name with no ASCII letter or digit, such as every purely
// Arabic name, gives "item_" and the whole seconds since 1970 at now_s.
QString _slugify(const QString& name, qint64 now_s = seconds_since_epoch());

// key itself when no Preset holds it, else the first of key_2, key_3, ... that is free, so a new
// Preset never replaces one already stored ("A4" gives "a4_2" beside the standard sheet).
QString free_key(const PresetMap& presets, const QString& key);

// The label a typed name is stored as: control characters (a pasted newline or tab, a
// terminal's escape sequence) removed, then leading and trailing white space. A label is one
// line of every list and of the command line's listing, and such characters would break it.
QString label_from_name(const QString& name);

// What the operator typed: a name, width (or diameter when round) and height in centimetres.
struct PresetEntry
{
    QString name;            // leading and trailing white space is not part of the name
    double width_value = 0;  // the width, or the diameter when round
    double height_cm = 0;
    bool orientation_locked = true;
    bool is_sheet = false;
    bool round = false;      // shape "cylindrical"; width_value is then the diameter
};

// The record an entry is stored as: exactly the six known fields, widths and heights as
// floating-point numbers rounded by round_cm, the label by label_from_name. Throws
// std::invalid_argument for a name whose label is blank (callers tell the operator before
// getting here).
Preset preset_from_entry(const PresetEntry& entry);

// The entry a stored Preset is edited as: a round product shows its diameter again.
PresetEntry entry_from_preset(const Preset& preset);

// Appends the record under a free key derived from its name at now_s and returns that key.
QString add_preset(PresetMap& presets, const Preset& record, qint64 now_s = seconds_since_epoch());
// Replaces the whole record under key, which keeps its place in the list (a key no longer there
// is appended). Fields the old record held beyond the six known ones are dropped.
void update_preset(PresetMap& presets, const QString& key, const Preset& record);
// Removes key; false when it was not there, which is no error.
bool remove_preset(PresetMap& presets, const QString& key);

}  // namespace vantorel
