// SPDX-License-Identifier: AGPL-3.0-or-later
// The preset store's reader. Its JSON reader must read exactly what nlohmann's does (the same
// texts accepted, the same values), apart from nesting beyond MAX_JSON_DEPTH and a NUL byte,
// which it refuses;
// a store it accepts is written back and read again to the same records and the same text.
#include "core/base/errors.h"
#include "core/store/json_read.h"
#include "core/store/presets.h"
#include "fuzz/fuzz_support.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

using namespace vantorel;
using Json = nlohmann::ordered_json;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);

    std::optional<Json> ours;
    bool too_deep = false;
    try {
        ours = parse_json_text(text);
    } catch (const JsonTextError& e) {
        too_deep = std::string(e.what()).rfind("nested", 0) == 0;
    }
    // nlohmann takes a NUL byte for the end of the text and reads no further; here it is damage.
    if (!too_deep && text.find('\0') == std::string::npos) {
        std::optional<Json> theirs;
        try {
            theirs = Json::parse(text);
        } catch (const Json::exception&) {
        }
        if (ours.has_value() != theirs.has_value())
            __builtin_trap();
        if (ours && ours->dump() != theirs->dump())
            __builtin_trap();
    }

    PresetMap presets;
    try {
        presets = presets_from_json_text(text, "presets.json");
    } catch (const PresetsError&) {
        return 0;
    }
    for (const auto& [key, p] : presets)
        if (!(p.width_cm > 0 && p.width_cm <= MAX_LENGTH_CM) || dimension_text(p.width_cm).isEmpty()
            || dimension_text(p.height_cm).contains('e'))
            __builtin_trap();
    const std::string written = presets_to_json_text(presets);
    const PresetMap again = presets_from_json_text(written, "presets.json");
    if (again.keys() != presets.keys() || presets_to_json_text(again) != written)
        __builtin_trap();
    for (const auto& [key, p] : presets) {
        const Preset& q = again.at(key);
        if (!(q.label_ar == p.label_ar && q.width_cm == p.width_cm && q.height_cm == p.height_cm
              && q.orientation_locked == p.orientation_locked && q.is_sheet == p.is_sheet
              && q.shape == p.shape))
            __builtin_trap();
    }
    return 0;
}
