#pragma once
// The user's locale as the per-user settings file gives it under "locale"; the program only reads
// that file. The Locale type and its JSON form are the model's.

#include <filesystem>
#include <string_view>

#include "src/model/locale.hpp"

namespace plenko::doc {

// The locale under "locale" in a settings file's text; the default locale when the text is not
// JSON, has no "locale", or that value does not read as a whole Locale (no partial result).
model::Locale parse_settings_locale(std::string_view text);

// The locale in the given settings file; the default when it cannot be read (missing, not a
// regular file, not UTF-8, larger than any settings file should be).
model::Locale load_locale_file(const std::filesystem::path &path);

// The user's locale from the settings store's file, read afresh on every call.
model::Locale load_user_locale();

} // namespace plenko::doc
