#pragma once
// Writes a ZIP archive with libzip: members in the order added, each stored or deflated at the
// default level, all dated 1980-01-01 00:00:00, without comments. The archive appears at its
// path only when it is complete.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace plenko::interchange {

class ZipWriter {
  public:
    void add(std::string name, std::string data, bool deflate);
    // Writes every member; the display text of the first failure.
    std::expected<void, std::string> write(const std::filesystem::path &path) const;

  private:
    struct Member {
        std::string name;
        std::string data;
        bool deflate;
    };
    std::vector<Member> members_;
};

} // namespace plenko::interchange
