/*
 * Reads and writes the three locale overrides as text keys of the workbook's settings Map, each
 * key going through one generic reader or writer that is handed the model's parse or text
 * function, and merges the overrides over a locale.
 */
#include "src/doc/doc_settings.hpp"

#include "src/doc/values.hpp"
#include "src/doc/workbook.hpp"

namespace plenko::doc {

namespace {

// A missing key or a value that is not a text scalar gives none before parse runs; otherwise the
// result is whatever parse makes of the text.
template <class T, class Parse>
std::optional<T> read_setting(const crdt::Document &doc, const crdt::ObjId &settings, std::string_view key,
                              Parse parse) {
    auto text = text_at(doc, settings, key);
    if (!text) return std::nullopt;
    return parse(*text);
}

template <class T, class Text>
void write_setting(crdt::Document &doc, const crdt::ObjId &settings, std::string_view key,
                   const std::optional<T> &value, Text text) {
    if (value)
        put_text(doc, settings, key, text(*value));
    else
        delete_key(doc, settings, key);
}

} // namespace

DocSettings read_doc_settings(crdt::Document &doc) {
    crdt::ObjId settings = get_or_create_settings(doc);
    // Positional braces: the order must match the field order of DocSettings.
    return {
        read_setting<model::Currency>(doc, settings, "currency", model::parse_currency_code),
        read_setting<model::DateStyle>(doc, settings, "date_format", model::parse_date_style),
        read_setting<model::TimeClock>(doc, settings, "time_format", model::parse_time_clock),
    };
}

void write_doc_settings(crdt::Document &doc, const DocSettings &s) {
    crdt::ObjId settings = get_or_create_settings(doc);
    write_setting(doc, settings, "currency", s.currency, model::currency_code);
    write_setting(doc, settings, "date_format", s.date_format, model::date_style_text);
    write_setting(doc, settings, "time_format", s.time_format, model::time_clock_text);
}

EffectiveSettings resolve_doc_settings(const model::Locale &locale, const DocSettings &s) {
    // Fields fall back one by one, so a document that sets only time_format still takes the
    // locale's currency and date style.
    return {
        s.currency.value_or(locale.currency),
        s.date_format.value_or(locale.date_format),
        s.time_format.value_or(locale.time_format),
    };
}

} // namespace plenko::doc
