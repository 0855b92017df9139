// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/store/preset_edit.h"

#include "core/base/errors.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <stdexcept>

namespace vantorel {

bool is_valid_dimension_cm(double value_cm)
{
    return value_cm >= MIN_DIMENSION_CM && value_cm <= MAX_DIMENSION_CM;   // false for NaN
}

double round_cm(double value_cm)
{
    if (!std::isfinite(value_cm))
        return value_cm;
    const double mag = std::fabs(value_cm);
    // From 2^46 on, doubles lie more than 0.01 apart: the nearest one to the rounded number is
    // the value itself. Below it the hundredths count stays under 2^53, so dividing it by 100 is
    // one correctly rounded step.
    if (mag >= 0x1p46)
        return value_cm;
    int exp = 0;
    const double frac = std::frexp(mag, &exp);   // mag = frac * 2^exp, frac in [0.5, 1)
    const int shift = 53 - exp;                  // mag = mant / 2^shift exactly; shift >= 7 here
    if (shift >= 64)                             // below 2^-11: far under half a hundredth
        return std::copysign(0.0, value_cm);
    const auto mant = static_cast<std::uint64_t>(std::ldexp(frac, 53));   // < 2^53, exact
    // Hundredths = mant * 100 / 2^shift, an exact product (< 2^60) cut into quotient and rest.
    const std::uint64_t scaled = mant * 100;
    std::uint64_t hundredths = scaled >> shift;
    const std::uint64_t rest = scaled & ((std::uint64_t(1) << shift) - 1);
    const std::uint64_t half = std::uint64_t(1) << (shift - 1);
    if (rest > half || (rest == half && (hundredths & 1)))
        ++hundredths;
    return std::copysign(double(hundredths) / 100.0, value_cm);
}

double diameter_to_width_cm(double diameter_cm)
{
    return round_cm(round_cm(diameter_cm) * std::numbers::pi);
}

double width_to_diameter_cm(double width_cm) { return round_cm(width_cm / std::numbers::pi); }

qint64 seconds_since_epoch() { return QDateTime::currentSecsSinceEpoch(); }

QString _slugify(const QString& name, qint64 now_s)
{
    QString key;
    bool in_run = false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool kept = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9');
        if (kept) {
            key += QChar(u >= 'A' && u <= 'Z' ? char16_t(u - 'A' + 'a') : u);
            in_run = false;
        } else if (!in_run) {
            key += '_';
            in_run = true;
        }
    }
    while (key.startsWith('_'))
        key.remove(0, 1);
    while (key.endsWith('_'))
        key.chop(1);
    if (key.isEmpty())
        return "item_" + QString::number(now_s);
    return key;
}

QString free_key(const PresetMap& presets, const QString& key)
{
    if (!presets.contains(key))
        return key;
    for (int n = 2;; ++n) {
        const QString candidate = key + '_' + QString::number(n);
        if (!presets.contains(candidate))
            return candidate;
    }
}

QString label_from_name(const QString& name)
{
    QString label;
    label.reserve(name.size());
    for (const QChar c : name)
        if (c.category() != QChar::Other_Control)
            label += c;
    return label.trimmed();
}

Preset preset_from_entry(const PresetEntry& entry)
{
    Preset p;
    p.label_ar = label_from_name(entry.name);
    if (p.label_ar.isEmpty())
        throw std::invalid_argument("a preset needs a name");
    p.width_cm = Number(entry.round ? diameter_to_width_cm(entry.width_value) : round_cm(entry.width_value));
    p.height_cm = Number(round_cm(entry.height_cm));
    p.orientation_locked = entry.orientation_locked;
    p.is_sheet = entry.is_sheet;
    p.shape = entry.round ? "cylindrical" : "rectangular";
    return p;   // no original_json: written as exactly the six fields, in their order
}

PresetEntry entry_from_preset(const Preset& preset)
{
    PresetEntry e;
    e.name = preset.label_ar;
    e.round = preset.shape == QLatin1String("cylindrical");
    e.width_value = e.round ? width_to_diameter_cm(preset.width_cm) : double(preset.width_cm);
    e.height_cm = preset.height_cm;
    e.orientation_locked = preset.orientation_locked;
    e.is_sheet = preset.is_sheet;
    return e;
}

QString add_preset(PresetMap& presets, const Preset& record, qint64 now_s)
{
    const QString key = free_key(presets, _slugify(record.label_ar, now_s));
    presets.insert_or_assign(key, record);
    return key;
}

void update_preset(PresetMap& presets, const QString& key, const Preset& record)
{
    Preset replacement = record;
    replacement.original_json.clear();   // the whole record is replaced, unknown fields too
    presets.insert_or_assign(key, std::move(replacement));
}

bool remove_preset(PresetMap& presets, const QString& key) { return presets.erase(key); }

}  // namespace vantorel
