#include "core/store/json_read.h"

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

// Builds the document from the parser's events, as nlohmann's own DOM builder does, but finds
// repeated keys through a hash index and stops at MAX_JSON_DEPTH.
class Builder
{
public:
    Json take() { return std::move(root_); }

    bool null() { place(Json(nullptr)); return true; }
    bool boolean(bool v) { place(Json(v)); return true; }
    bool number_integer(Json::number_integer_t v) { place(Json(v)); return true; }
    bool number_unsigned(Json::number_unsigned_t v) { place(Json(v)); return true; }
    bool number_float(Json::number_float_t v, const Json::string_t&) { place(Json(v)); return true; }
    bool string(Json::string_t& v) { place(Json(std::move(v))); return true; }
    bool binary(Json::binary_t& v) { place(Json::binary(std::move(v))); return true; }

    bool start_object(std::size_t) { open(Json::object()); return true; }
    bool start_array(std::size_t) { open(Json::array()); return true; }
    bool end_object() { stack_.pop_back(); return true; }
    bool end_array() { stack_.pop_back(); return true; }

    bool key(Json::string_t& k)
    {
        Frame& top = stack_.back();
        auto& list = members(*top.value);
        // Small objects (every real record) are searched; larger ones get an index.
        constexpr std::size_t INDEX_FROM = 16;
        if (top.index.empty() && list.size() >= INDEX_FROM)
            for (std::size_t i = 0; i < list.size(); ++i)
                top.index.emplace(list[i].first, i);
        std::size_t found = list.size();
        if (!top.index.empty()) {
            if (const auto it = top.index.find(k); it != top.index.end())
                found = it->second;
        } else {
            for (std::size_t i = 0; i < list.size(); ++i)
                if (list[i].first == k) {
                    found = i;
                    break;
                }
        }
        if (found == list.size()) {
            list.emplace_back(k, Json());
            if (!top.index.empty())
                top.index.emplace(k, found);
        }
        pending_ = &list[found].second;
        top.key = std::move(k);
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e)
    {
        throw JsonTextError(e.what(), where());
    }

private:
    struct Frame
    {
        Json* value;
        std::unordered_map<std::string, std::size_t> index;   // key -> position, large objects only
        std::string key;                                      // the key being read, for messages
    };

    // Puts a finished value where the document expects the next one; returns where it went.
    Json* place(Json&& v)
    {
        if (stack_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        Json& top = *stack_.back().value;
        if (top.is_array()) {
            auto& items = top.get_ref<Json::array_t&>();
            items.push_back(std::move(v));
            return &items.back();
        }
        *pending_ = std::move(v);
        return pending_;
    }

    void open(Json&& container)
    {
        if (stack_.size() >= std::size_t(MAX_JSON_DEPTH))
            throw JsonTextError("nested more than " + std::to_string(MAX_JSON_DEPTH) + " levels deep",
                                where());
        // The parent does not grow while this child is open, so the pointer stays valid.
        stack_.push_back(Frame{place(std::move(container)), {}, {}});
    }

    // designs[2].copies: the value being read when an error came.
    std::string where() const
    {
        std::string out;
        for (std::size_t level = 0; level < stack_.size(); ++level) {
            const Frame& f = stack_[level];
            if (f.value->is_array()) {
                // An array holds its open child already; at the top, the error is in the next one.
                const std::size_t size = f.value->size();
                out += "[" + std::to_string(level + 1 < stack_.size() ? size - 1 : size) + "]";
            } else {
                if (!out.empty())
                    out += '.';
                out += f.key;
            }
        }
        return out;
    }

    Json root_;
    std::vector<Frame> stack_;
    Json* pending_ = nullptr;
};

}  // namespace

Json parse_json_text(std::string_view text)
{
    Builder builder;
    Json::sax_parse(text.begin(), text.end(), &builder);
    return builder.take();
}

void append_new_member(Json& object, const std::string& key, Json value)
{
    members(object).emplace_back(key, std::move(value));
}

}  // namespace vantorel
