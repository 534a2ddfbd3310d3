// Writing actions and operations as JSON text and as JSON values, from the declared field tables.
#include <charconv>

#include <nlohmann/json.hpp>

#include "src/actions/json.hpp"
#include "src/actions/json_fields.hpp"
#include "src/model/text.hpp"

namespace plenko::actions {

namespace json = model::json;

namespace {

// Builds compact JSON in out by recursing over value types. invalid_text latches once any string
// is not well-formed UTF-8, but writing carries on, so the caller checks a single flag after the
// whole pass.
class TextWriter {
  public:
    std::string out;
    bool invalid_text = false;

    // Dispatch is by compile-time type. bool is tested before integral because bool is itself
    // integral, and any type not matched falls through to record.
    template <class T> void value(const T &v) {
        if constexpr (std::is_same_v<T, bool>) {
            out += v ? "true" : "false";
        } else if constexpr (std::is_integral_v<T>) {
            // Twenty-four bytes hold any 64-bit integer in decimal, which is at most 20 digits
            // plus a sign.
            char buf[24];
            auto res = std::to_chars(buf, buf + sizeof buf, v);
            out.append(buf, res.ptr);
        } else if constexpr (std::is_same_v<T, std::string>) {
            string(v);
        } else if constexpr (json::is_optional<T>::value) {
            if (v)
                value(*v);
            else
                out += "null";
        } else if constexpr (json::is_vector<T>::value) {
            out += '[';
            for (std::size_t i = 0; i < v.size(); ++i) {
                if (i > 0) out += ',';
                value(v[i]);
            }
            out += ']';
        } else if constexpr (json::is_enum_value<T>::value) {
            // Enums are written as their declared name in quotes.
            out += '"';
            out += enum_text(v);
            out += '"';
        } else {
            record(v);
        }
    }

    // Writes "name":value pairs in field-table order, comma-joined by the fold expression; first
    // keeps a comma off the first field, and an empty table gives {}.
    template <class T> void record(const T &v) {
        out += '{';
        bool first = true;
        std::apply(
            [&](const auto &...f) {
                ((out += first ? "\"" : ",\"", first = false, out += f.name,
                  out += "\":", value(v.*(f.member))),
                 ...);
            },
            json::RecordTraits<T>::fields);
        out += '}';
    }

    // Mirrors what read_variant accepts: a unit alternative becomes the bare string "Name", any
    // other becomes {"Name":{fields}}.
    template <class T> void variant(const T &v) {
        constexpr bool unit = std::tuple_size_v<decltype(json::RecordTraits<T>::fields)> == 0;
        if constexpr (unit) {
            out += '"';
            out += json::RecordTraits<T>::name;
            out += '"';
        } else {
            out += "{\"";
            out += json::RecordTraits<T>::name;
            out += "\":";
            record(v);
            out += '}';
        }
    }

  private:
    void string(std::string_view s) {
        if (!model::is_valid_utf8(s)) invalid_text = true;
        static constexpr char hex[] = "0123456789abcdef";
        out += '"';
        // Bytes from run up to i need no escape; they are appended in one call whenever an escape
        // is hit, and once more after the loop.
        std::size_t run = 0; // start of the bytes not yet copied
        for (std::size_t i = 0; i < s.size(); ++i) {
            auto c = static_cast<unsigned char>(s[i]);
            if (c >= 0x20 && c != '"' && c != '\\') continue;
            out.append(s, run, i - run);
            run = i + 1;
            switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
            }
        }
        out.append(s, run, s.size() - run);
        out += '"';
    }

    // Searches the parallel values and names arrays; a value that is not listed is written as the
    // first name.
    template <class E> static std::string_view enum_text(E e) {
        const auto &values = json::EnumTraits<E>::values;
        for (std::size_t i = 0; i < values.size(); ++i)
            if (values[i] == e) return json::EnumTraits<E>::names[i];
        return json::EnumTraits<E>::names[0];
    }
};

// Visits the active alternative. Any string with bad UTF-8 fails the whole write instead of
// returning partial text, and the 128-byte reserve only sets the starting capacity.
template <class Variant> std::expected<std::string, std::string> write_text(const Variant &v) {
    TextWriter w;
    w.out.reserve(128);
    std::visit([&](const auto &alt) { w.variant(alt); }, v);
    if (w.invalid_text) return std::unexpected(std::string("a text field is not well-formed UTF-8"));
    return std::move(w.out);
}

// ---- values ----

template <class T> nlohmann::ordered_json to_value(const T &v);

// Keeps the field-table order because ordered_json preserves insertion order; a unit record gives
// an empty object.
template <class T> nlohmann::ordered_json record_value(const T &v) {
    auto obj = nlohmann::ordered_json::object();
    std::apply([&](const auto &...f) { ((obj[std::string(f.name)] = to_value(v.*(f.member))), ...); },
               json::RecordTraits<T>::fields);
    return obj;
}

// Builds an ordered_json tree rather than text. Strings get no UTF-8 check here, and an enum value
// that is not listed becomes null, where TextWriter would write the first name.
template <class T> nlohmann::ordered_json to_value(const T &v) {
    if constexpr (std::is_same_v<T, bool> || std::is_integral_v<T> || std::is_same_v<T, std::string>) {
        return nlohmann::ordered_json(v);
    } else if constexpr (json::is_optional<T>::value) {
        return v ? to_value(*v) : nlohmann::ordered_json(nullptr);
    } else if constexpr (json::is_vector<T>::value) {
        auto arr = nlohmann::ordered_json::array();
        for (const auto &e : v)
            arr.push_back(to_value(e));
        return arr;
    } else if constexpr (json::is_enum_value<T>::value) {
        const auto &values = json::EnumTraits<T>::values;
        for (std::size_t i = 0; i < values.size(); ++i)
            if (values[i] == v) return std::string(json::EnumTraits<T>::names[i]);
        return nullptr;
    } else {
        return record_value(v);
    }
}

// ---- diagnostic text ----

class DebugWriter {
  public:
    std::string out;

    // Human-readable form: optionals print as Some(x) or None, strings are quoted and escaped
    // through a throwaway TextWriter, and enums go through model::debug_text.
    template <class T> void value(const T &v) {
        if constexpr (std::is_same_v<T, bool>) {
            out += v ? "true" : "false";
        } else if constexpr (std::is_integral_v<T>) {
            out += std::to_string(v);
        } else if constexpr (std::is_same_v<T, std::string>) {
            TextWriter w;
            w.value(v);
            out += w.out;
        } else if constexpr (json::is_optional<T>::value) {
            if (v) {
                out += "Some(";
                value(*v);
                out += ')';
            } else {
                out += "None";
            }
        } else if constexpr (json::is_vector<T>::value) {
            out += '[';
            for (std::size_t i = 0; i < v.size(); ++i) {
                if (i > 0) out += ", ";
                value(v[i]);
            }
            out += ']';
        } else if constexpr (json::is_enum_value<T>::value) {
            out += model::debug_text(v);
        } else {
            record(v);
        }
    }

    // Prints Name { field: value, ... }; a unit record prints only its name, because the early
    // return comes before the braces.
    template <class T> void record(const T &v) {
        out += json::RecordTraits<T>::name;
        if constexpr (std::tuple_size_v<decltype(json::RecordTraits<T>::fields)> == 0) return;
        out += " { ";
        bool first = true;
        std::apply(
            [&](const auto &...f) {
                ((out += first ? "" : ", ", first = false, out += f.name, out += ": ", value(v.*(f.member))),
                 ...);
            },
            json::RecordTraits<T>::fields);
        out += " }";
    }
};

} // namespace

std::expected<std::string, std::string> serialize_action(const PlenkoAction &action) {
    return write_text(action);
}

std::expected<std::string, std::string> serialize_operation(const PlenkoOperation &operation) {
    return write_text(operation);
}

// Wraps every alternative under its name, even a unit one, which gives {"Name":{}} where
// serialize_action would write the bare string.
nlohmann::ordered_json action_to_json_value(const PlenkoAction &action) {
    return std::visit(
        [](const auto &alt) {
            using T = std::remove_cvref_t<decltype(alt)>;
            auto obj = nlohmann::ordered_json::object();
            obj[std::string(json::RecordTraits<T>::name)] = record_value(alt);
            return obj;
        },
        action);
}

// Starts at record rather than variant, so the text is Name { ... } with no JSON wrapping around
// it.
std::string describe_action(const PlenkoAction &action) {
    DebugWriter w;
    std::visit([&](const auto &alt) { w.record(alt); }, action);
    return std::move(w.out);
}

} // namespace plenko::actions
