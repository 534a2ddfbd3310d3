#pragma once
// Document settings: the workbook's own overrides of the user's locale, stored in `wb.settings`
// and carried to every collaborator with the document.
//
//   currency     "USD" .. "INR"  (read ASCII case-insensitively)
//   date_format  "ISO", "US", "EU" or "Long"  (exactly)
//   time_format  "H24" or "H12"  (exactly)
// An absent key, or a value that is not one of these texts, is no override.

#include <optional>

#include "platform/crdt/document.hpp"
#include "src/model/locale.hpp"
#include "src/model/number_format.hpp"

namespace plenko::doc {

struct DocSettings {
    std::optional<model::Currency> currency;
    std::optional<model::DateStyle> date_format;
    std::optional<model::TimeClock> time_format;

    friend bool operator==(const DocSettings &, const DocSettings &) = default;
};

// What new formats take: the workbook's override where it has one, else the user's locale.
struct EffectiveSettings {
    model::Currency currency = model::Currency::USD;
    model::DateStyle date_format = model::DateStyle::Iso;
    model::TimeClock time_format = model::TimeClock::H24;

    friend bool operator==(const EffectiveSettings &, const EffectiveSettings &) = default;
};

// Reads through the creating accessor: on a fresh document this adds `wb` and `settings`.
DocSettings read_doc_settings(crdt::Document &doc);
// Replaces all three overrides: a set field is put as its text, an unset one removes its key.
void write_doc_settings(crdt::Document &doc, const DocSettings &settings);
EffectiveSettings resolve_doc_settings(const model::Locale &locale, const DocSettings &settings);

} // namespace plenko::doc
