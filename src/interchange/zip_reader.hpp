#pragma once
// Read access to the members of a ZIP archive held in memory, for the XLSX and ODS readers.
//
// Inflation is capped for the whole archive: a member that declares, or turns out while read, to
// unpack past the cap fails at once, so a zip bomb costs bounded memory and time. A truncated or
// damaged archive, an archive holding two members of one name, a damaged member (its CRC is
// checked, even when the reader stops early) and an encrypted member are errors with clear
// texts.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct zip;

namespace plenko::interchange {

inline constexpr std::uint64_t MAX_INFLATED_BYTES = 128 * 1024 * 1024;

class ZipReader {
  public:
    // `kind` names the format in messages ("XLSX", "ODS").
    static std::expected<ZipReader, std::string> open(std::string bytes, std::string kind,
                                                      std::uint64_t max_inflated = MAX_INFLATED_BYTES);

    // True when the archive holds a member of that name (compared without regard to letter case,
    // as package part names are).
    bool has(std::string_view name) const;

    // Hands the member's unpacked bytes to `sink` in pieces, in order. The sink returns false to
    // stop early (which is not an error); the rest is still inflated, unseen, so that damage
    // anywhere in the member is found.
    std::expected<void, std::string> stream(std::string_view name,
                                            const std::function<bool(std::string_view)> &sink);
    // The whole member, when it unpacks to at most `max_bytes`.
    std::expected<std::string, std::string> read(std::string_view name, std::uint64_t max_bytes);

    const std::string &kind() const { return kind_; }
    // "the file is not a valid {kind} file: {detail}"
    std::string damaged(std::string_view detail) const;

  private:
    struct Closer {
        void operator()(zip *z) const;
    };
    ZipReader() = default;
    std::optional<std::string> name_held_twice() const;
    std::unique_ptr<std::string> bytes_; // stays put: the archive reads from it
    std::unique_ptr<zip, Closer> zip_;
    std::string kind_;
    std::uint64_t max_inflated_ = 0;
    std::uint64_t inflated_ = 0;
};

} // namespace plenko::interchange
