#include "src/doc/locale.hpp"

#include <fstream>
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/settings_store/settings_path.hpp"
#include "src/model/text.hpp"

namespace plenko::doc {

namespace {

// A settings file is a few hundred bytes; anything beyond this is not one.
constexpr std::uintmax_t kMaxSettingsBytes = 1 << 20;

std::optional<std::string> read_small_file(const std::filesystem::path &path) {
    std::error_code ec;
    std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxSettingsBytes) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text(static_cast<std::size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(size));
    text.resize(static_cast<std::size_t>(in.gcount()));
    // A file that grew while it was read is refused rather than read in part.
    if (in.peek() != std::char_traits<char>::eof()) return std::nullopt;
    return text;
}

} // namespace

model::Locale parse_settings_locale(std::string_view text) {
    nlohmann::json root = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!root.is_object()) return model::Locale{};
    auto it = root.find("locale");
    if (it == root.end()) return model::Locale{};
    return model::locale_from_value(*it).value_or(model::Locale{});
}

model::Locale load_locale_file(const std::filesystem::path &path) {
    auto text = read_small_file(path);
    if (!text || !model::is_valid_utf8(*text)) return model::Locale{};
    return parse_settings_locale(*text);
}

model::Locale load_user_locale() {
    auto path = settings_store::settings_path();
    if (!path) return model::Locale{};
    return load_locale_file(*path);
}

} // namespace plenko::doc
