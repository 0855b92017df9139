// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Reading the program's JSON files (the preset store, gang job files), which may come damaged
// or made to harm. The reader keeps key order and the integer or floating-point form of every
// number (nlohmann::ordered_json), works in time linear in the text (ordered_json's own parser
// searches every object it fills from the start, quadratic in the number of keys, and copies
// characters one by one), and refuses nesting deeper than MAX_JSON_DEPTH before it builds
// anything that deep: the library's copying, printing and destroying of values recurse, so a file
// nested 100 000 levels deep would overflow the stack.
#include <nlohmann/json.hpp>

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel {

// Real files nest three or four levels; a few dozen is far beyond any of them.
constexpr int MAX_JSON_DEPTH = 32;

// Text that is not JSON, nested too deep, or holding a number beyond floating point. what() is
// the reason; `where` names the value it was found in (designs[2].copies), empty at the top.
class JsonTextError : public std::runtime_error
{
public:
    JsonTextError(const std::string& reason, std::string where_in_text)
        : std::runtime_error(reason), where(std::move(where_in_text)) {}
    std::string where;
};

// Parses a whole JSON text. For an object key that comes twice the last value counts, in the
// place of the first, as nlohmann::ordered_json::parse has it.
nlohmann::ordered_json parse_json_text(std::string_view text);

// Reads a JSON text member by member when it is an object: each member of the top object goes to
// `use` as soon as it is read, with the text of its value as it stands in `text`, so a large
// store is never held whole. A key that comes twice comes twice. Returns false, having called
// nothing, for a text that is JSON but not an object; throws JsonTextError as parse_json_text.
using JsonMemberSink =
    std::function<void(std::string&& key, nlohmann::ordered_json&& value, std::string_view value_text)>;
bool read_json_object_members(std::string_view text, const JsonMemberSink& use);

// Appends key: value to a JSON object in constant time; the caller guarantees the key is new
// (ordered_json's operator[] would search the whole object first).
void append_new_member(nlohmann::ordered_json& object, const std::string& key,
                       nlohmann::ordered_json value);

}  // namespace vantorel
