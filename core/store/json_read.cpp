// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/store/json_read.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace vantorel {

using Json = nlohmann::ordered_json;

namespace {

// The members of an object in file order, reached without ordered_map's linear searches.
Json::object_t::Container& members(Json& object)
{
    return object.get_ref<Json::object_t&>();
}

// A recursive-descent reader of RFC 8259 JSON that accepts and yields exactly what
// nlohmann::ordered_json::parse does (the same numbers as integer, unsigned or floating point,
// the same strings, the last of repeated keys), several times faster: nlohmann's lexer copies
// every character one by one, which makes a 50 MB preset store take a second before anything is
// done with it. Recursion is bounded by MAX_JSON_DEPTH.
class Reader
{
public:
    Reader(std::string_view text, const JsonMemberSink* top_sink)
        : p_(text.data()), end_(text.data() + text.size()), begin_(p_), top_sink_(top_sink)
    {
        // A UTF-8 byte-order mark is read past, as nlohmann does.
        if (end_ - p_ >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0)
            p_ += 3;
    }

    Json document()
    {
        Json root = value();
        skip_space();
        if (p_ != end_)
            fail("expected the end of the text after the value");
        return root;
    }

private:
    struct Level
    {
        bool array;
        std::string_view key;   // the member being read, in an object: its text, for messages
        std::size_t index;      // the element being read, in an array
    };

    [[noreturn]] void fail(const std::string& what) const
    {
        // Line and column of the failing byte, counted from 1, as editors show them.
        int line = 1, column = 1;
        for (const char* q = begin_; q < p_ && q < end_; ++q) {
            if (*q == '\n') {
                ++line;
                column = 1;
            } else if ((static_cast<unsigned char>(*q) & 0xC0) != 0x80) {
                ++column;
            }
        }
        throw JsonTextError(what + " at line " + std::to_string(line) + ", column " + std::to_string(column),
                            where());
    }

    // designs[2].copies: the value being read when an error came. A few levels name the place
    // well enough; a path 32 levels deep says nothing more.
    std::string where() const
    {
        constexpr std::size_t SHOWN_LEVELS = 6;
        std::string out;
        for (std::size_t i = 0; i < levels_.size(); ++i) {
            if (i == SHOWN_LEVELS) {
                out += "...";
                break;
            }
            if (levels_[i].array) {
                out += "[" + std::to_string(levels_[i].index) + "]";
            } else if (!levels_[i].key.empty()) {
                if (!out.empty())
                    out += '.';
                out.append(levels_[i].key);
            }
        }
        return out;
    }

    void skip_space()
    {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t'))
            ++p_;
    }

    Json value()
    {
        skip_space();
        if (p_ == end_)
            fail("unexpected end of the text, expected a value");
        switch (*p_) {
        case '{': return object();
        case '[': return array();
        case '"': return Json(string());
        case 't': literal("true"); return Json(true);
        case 'f': literal("false"); return Json(false);
        case 'n': literal("null"); return Json(nullptr);
        default:
            if (*p_ == '-' || (*p_ >= '0' && *p_ <= '9'))
                return number();
            fail("unexpected character, expected a value");
        }
    }

    void literal(const char* word)
    {
        const std::size_t n = std::strlen(word);
        if (std::size_t(end_ - p_) < n || std::memcmp(p_, word, n) != 0)
            fail(std::string("invalid literal, expected '") + word + "'");
        p_ += n;
    }

    void enter(bool array)
    {
        if (levels_.size() >= std::size_t(MAX_JSON_DEPTH))
            fail("nested more than " + std::to_string(MAX_JSON_DEPTH) + " levels deep");
        levels_.push_back(Level{array, {}, 0});
    }

    Json object()
    {
        ++p_;   // '{'
        enter(false);
        Json out = Json::object();
        // Gathered with keys that may move, then moved into the object once its size is known:
        // the object's own members hold const keys, which every growth of it would copy.
        std::vector<std::pair<std::string, Json>> list;
        // Small objects (every real record) are searched; larger ones get an index from the
        // key's hash to its positions, which copies no key.
        constexpr std::size_t INDEX_FROM = 16;
        std::unordered_multimap<std::size_t, std::size_t> index;
        const std::hash<std::string> hash;
        skip_space();
        if (p_ != end_ && *p_ == '}') {
            ++p_;
            levels_.pop_back();
            return out;
        }
        for (;;) {
            skip_space();
            if (p_ == end_ || *p_ != '"')
                fail("expected a member name in quotes");
            const char* key_begin = p_ + 1;
            std::string key = string();
            levels_.back().key = std::string_view(key_begin, std::size_t(p_ - 1 - key_begin));
            skip_space();
            if (p_ == end_ || *p_ != ':')
                fail("expected ':' after the member name");
            ++p_;
            skip_space();
            const char* value_begin = p_;
            Json v = value();
            levels_.back().key = {};   // past its value: a later error is not in it
            if (top_sink_ && levels_.size() == 1) {
                // Handed over at once: the document is never held whole.
                (*top_sink_)(std::move(key), std::move(v),
                             std::string_view(value_begin, std::size_t(p_ - value_begin)));
                if (!next_member_or_end())
                    continue;
                break;
            }
            if (index.empty() && list.size() >= INDEX_FROM)
                for (std::size_t i = 0; i < list.size(); ++i)
                    index.emplace(hash(list[i].first), i);
            std::size_t found = list.size();
            const std::size_t key_hash = index.empty() ? 0 : hash(key);
            if (!index.empty()) {
                const auto [from, to] = index.equal_range(key_hash);
                for (auto it = from; it != to; ++it)
                    if (list[it->second].first == key) {
                        found = it->second;
                        break;
                    }
            } else {
                for (std::size_t i = 0; i < list.size(); ++i)
                    if (list[i].first == key) {
                        found = i;
                        break;
                    }
            }
            if (found < list.size()) {
                list[found].second = std::move(v);   // a repeated key: the last value, first place
            } else {
                if (!index.empty())
                    index.emplace(key_hash, list.size());
                list.emplace_back(std::move(key), std::move(v));
            }
            if (next_member_or_end())
                break;
        }
        levels_.pop_back();
        auto& kept = members(out);
        kept.reserve(list.size());
        for (auto& [k, v] : list)
            kept.emplace_back(std::move(k), std::move(v));
        return out;
    }

    // After a member: true at the object's end, false when another member follows.
    bool next_member_or_end()
    {
        skip_space();
        if (p_ != end_ && *p_ == ',') {
            ++p_;
            return false;
        }
        if (p_ != end_ && *p_ == '}') {
            ++p_;
            return true;
        }
        fail("expected ',' or '}' after a member");
    }

    Json array()
    {
        ++p_;   // '['
        enter(true);
        Json out = Json::array();
        auto& items = out.get_ref<Json::array_t&>();
        skip_space();
        if (p_ != end_ && *p_ == ']') {
            ++p_;
            levels_.pop_back();
            return out;
        }
        for (;;) {
            levels_.back().index = items.size();
            items.push_back(value());
            skip_space();
            if (p_ != end_ && *p_ == ',') {
                ++p_;
                continue;
            }
            if (p_ != end_ && *p_ == ']') {
                ++p_;
                break;
            }
            fail("expected ',' or ']' after an element");
        }
        levels_.pop_back();
        return out;
    }

    unsigned hex4()
    {
        if (end_ - p_ < 4)
            fail("unexpected end of the text in a \\u escape");
        unsigned v = 0;
        for (int i = 0; i < 4; ++i, ++p_) {
            const char c = *p_;
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= unsigned(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= unsigned(c - 'A' + 10);
            else
                fail("a \\u escape needs four hexadecimal digits");
        }
        return v;
    }

    static void put_utf8(std::string& out, unsigned cp)
    {
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }

    // One well-formed UTF-8 sequence starting at p_ (not ASCII): the shortest form, no
    // surrogates, nothing above U+10FFFF.
    void utf8_sequence()
    {
        const auto byte = [&](std::ptrdiff_t i) { return static_cast<unsigned char>(p_[i]); };
        const unsigned char b0 = byte(0);
        std::ptrdiff_t n = 0;
        unsigned char lo = 0x80, hi = 0xBF;   // the allowed range of the second byte
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            n = 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            n = 3;
            if (b0 == 0xE0)
                lo = 0xA0;
            if (b0 == 0xED)
                hi = 0x9F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            n = 4;
            if (b0 == 0xF0)
                lo = 0x90;
            if (b0 == 0xF4)
                hi = 0x8F;
        } else {
            fail("invalid UTF-8 in a string");
        }
        if (end_ - p_ < n)
            fail("invalid UTF-8 in a string");
        if (byte(1) < lo || byte(1) > hi)
            fail("invalid UTF-8 in a string");
        for (std::ptrdiff_t i = 2; i < n; ++i)
            if (byte(i) < 0x80 || byte(i) > 0xBF)
                fail("invalid UTF-8 in a string");
        p_ += n;
    }

    std::string string()
    {
        ++p_;   // '"'
        std::string out;
        for (;;) {
            // Plain runs are copied whole: the common case, and the reason for this reader.
            const char* run = p_;
            while (p_ != end_) {
                const unsigned char c = static_cast<unsigned char>(*p_);
                if (c == '"' || c == '\\' || c < 0x20)
                    break;
                if (c < 0x80)
                    ++p_;
                else
                    utf8_sequence();
            }
            out.append(run, std::size_t(p_ - run));
            if (p_ == end_)
                fail("unexpected end of the text in a string");
            const char c = *p_;
            if (c == '"') {
                ++p_;
                return out;
            }
            if (c != '\\')
                fail("a control character must be escaped in a string");
            ++p_;
            if (p_ == end_)
                fail("unexpected end of the text in a string");
            const char e = *p_++;
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                unsigned cp = hex4();
                if (cp >= 0xD800 && cp <= 0xDBFF) {   // a high surrogate needs its low half
                    if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u')
                        fail("a \\u escape of a high surrogate must be followed by a low one");
                    p_ += 2;
                    const unsigned low = hex4();
                    if (low < 0xDC00 || low > 0xDFFF)
                        fail("a \\u escape of a high surrogate must be followed by a low one");
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    fail("a \\u escape of a low surrogate must follow a high one");
                }
                put_utf8(out, cp);
                break;
            }
            default: fail("invalid escape in a string");
            }
        }
    }

    // For a number token outside double's range: true when it is too small rather than too
    // large, from the decimal exponent of its first significant digit.
    static bool below_double_range(const char* s, const char* end)
    {
        if (s != end && *s == '-')
            ++s;
        long long lead = 0;   // that digit's power of ten, before the exponent
        bool significant = false;
        for (; s != end && *s >= '0' && *s <= '9'; ++s)
            if (significant || *s != '0') {
                lead += significant ? 1 : 0;
                significant = true;
            }
        if (s != end && *s == '.') {
            ++s;
            for (long long place = -1; s != end && *s >= '0' && *s <= '9'; ++s, --place)
                if (!significant && *s != '0') {
                    lead = place;
                    significant = true;
                }
        }
        long long exponent = 0;
        if (s != end && (*s == 'e' || *s == 'E')) {
            ++s;
            const bool minus = s != end && *s == '-';
            if (s != end && (*s == '+' || *s == '-'))
                ++s;
            for (; s != end && *s >= '0' && *s <= '9'; ++s)
                exponent = std::min(exponent * 10 + (*s - '0'), 1000000000LL);
            if (minus)
                exponent = -exponent;
        }
        return lead + exponent < 0;
    }

    Json number()
    {
        const char* start = p_;
        bool negative = false, integer = true;
        if (*p_ == '-') {
            negative = true;
            ++p_;
        }
        const auto digits = [&] {
            const char* from = p_;
            while (p_ != end_ && *p_ >= '0' && *p_ <= '9')
                ++p_;
            return p_ - from;
        };
        if (p_ == end_ || !(*p_ >= '0' && *p_ <= '9'))
            fail("invalid number");
        if (*p_ == '0')
            ++p_;   // no leading zeros: "01" ends after the 0 and fails as trailing text
        else
            digits();
        if (p_ != end_ && *p_ == '.') {
            integer = false;
            ++p_;
            if (digits() == 0)
                fail("invalid number: digits must follow the decimal point");
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            integer = false;
            ++p_;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-'))
                ++p_;
            if (digits() == 0)
                fail("invalid number: digits must follow the exponent");
        }
        // Integers that fit 64 bits stay integers (signed when negative), as nlohmann keeps them;
        // longer ones become floating point.
        if (integer) {
            if (negative) {
                std::int64_t v = 0;
                const auto r = std::from_chars(start, p_, v);
                if (r.ec == std::errc() && r.ptr == p_)
                    return Json(Json::number_integer_t(v));
            } else {
                std::uint64_t v = 0;
                const auto r = std::from_chars(start, p_, v);
                if (r.ec == std::errc() && r.ptr == p_)
                    return Json(Json::number_unsigned_t(v));
            }
        }
        double v = 0.0;
        const auto r = std::from_chars(start, p_, v);
        if (r.ec == std::errc::result_out_of_range && below_double_range(start, p_))
            return Json(negative ? -0.0 : 0.0);   // too small rounds to zero, as strtod has it
        if (r.ec != std::errc() || r.ptr != p_ || !std::isfinite(v)) {
            p_ = start;
            fail("number too large: " + std::string(start, std::size_t(r.ptr - start)));
        }
        return Json(v);
    }

    const char* p_;
    const char* end_;
    const char* begin_;
    const JsonMemberSink* top_sink_;
    std::vector<Level> levels_;
};

}  // namespace

Json parse_json_text(std::string_view text)
{
    return Reader(text, nullptr).document();
}

bool read_json_object_members(std::string_view text, const JsonMemberSink& use)
{
    return Reader(text, &use).document().is_object();
}

void append_new_member(Json& object, const std::string& key, Json value)
{
    members(object).emplace_back(key, std::move(value));
}

}  // namespace vantorel
