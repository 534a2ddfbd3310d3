#include "src/persist/own_files.hpp"

#include <sys/stat.h>

#include <string_view>
#include <system_error>

#include "platform/orvu_ui/instance_lock.hpp"

namespace plenko::persist {

namespace {

// As find_recovery_files names them.
constexpr const char *kRecoveryPrefix = "workbook.automerge.recovered-";
// More links in a row than this is a loop, as the kernel counts them.
constexpr int kMaxLinkHops = 40;
// The labels keep_aside is given: a file found at the workbook path in Plenko's place (the save
// worker's kReplacedLabel) and a saved workbook that could not be read.
constexpr std::string_view kKeptAsideLabels[] = {"replaced", "unreadable"};

struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    friend bool operator==(const FileId &, const FileId &) = default;
};

std::optional<FileId> id_of(const std::filesystem::path &path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

// The path with its last component's symbolic links followed, also a dangling one: what a write
// through the path would reach.
std::filesystem::path resolve_last_links(std::filesystem::path path) {
    std::error_code ec;
    path = std::filesystem::absolute(path, ec).lexically_normal();
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        std::filesystem::path target = std::filesystem::read_symlink(path, ec);
        if (ec) break;
        path = (target.is_absolute() ? target : path.parent_path() / target).lexically_normal();
    }
    return path;
}

bool same_folder(const std::filesystem::path &a, const std::optional<FileId> &a_id,
                 const std::filesystem::path &b) {
    const std::optional<FileId> b_id = id_of(b);
    if (a_id && b_id) return *a_id == *b_id;
    if (a_id || b_id) return false;
    std::error_code ec_a, ec_b;
    const auto ca = std::filesystem::weakly_canonical(a, ec_a);
    const auto cb = std::filesystem::weakly_canonical(b, ec_b);
    return !ec_a && !ec_b && ca == cb;
}

// Takes `n` ASCII digits (at least one; exactly n when n > 0) off the front of `s`.
bool take_digits(std::string_view &s, std::size_t n = 0) {
    std::size_t count = 0;
    while (count < s.size() && s[count] >= '0' && s[count] <= '9')
        ++count;
    if (count == 0 || (n > 0 && count != n)) return false;
    s.remove_prefix(count);
    return true;
}

bool take(std::string_view &s, std::string_view front) {
    if (!s.starts_with(front)) return false;
    s.remove_prefix(front.size());
    return true;
}

// Takes 16 lowercase hexadecimal digits off the front of `s`.
bool take_hex16(std::string_view &s) {
    if (s.size() < 16) return false;
    for (std::size_t i = 0; i < 16; ++i)
        if (!((s[i] >= '0' && s[i] <= '9') || (s[i] >= 'a' && s[i] <= 'f'))) return false;
    s.remove_prefix(16);
    return true;
}

// "-{pid}-{n}-{16 hex}.tmp", the rest of save_temp_name after the workbook's name, and the
// "-{pid}-{n}.tmp" that saves of earlier versions may have left.
bool is_temp_tail(std::string_view s) {
    if (!(take(s, "-") && take_digits(s) && take(s, "-") && take_digits(s))) return false;
    return s == ".tmp" || (take(s, "-") && take_hex16(s) && s == ".tmp");
}

// "YYYYMMDD-HHMMSS" and that with "-{n}", the rest of stamped_name after the label.
bool is_stamp_tail(std::string_view s) {
    if (!(take_digits(s, 8) && take(s, "-") && take_digits(s, 6))) return false;
    return s.empty() || (take(s, "-") && take_digits(s) && s.empty());
}

bool name_matches(const OwnFile &place, const std::string &name) {
    switch (place.names) {
    case OwnFile::Names::Exact:
        return name == place.name;
    case OwnFile::Names::Prefix:
        return name.starts_with(place.name);
    case OwnFile::Names::BesideWorkbook:
        return made_beside_workbook(place.name, name);
    }
    return false;
}

// Whether a file of the place (an existing one) is the file `id`.
bool is_existing_member(const OwnFile &place, const FileId &id) {
    if (place.names == OwnFile::Names::Exact) return id_of(place.folder / place.name) == id;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(place.folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!name_matches(place, it->path().filename().string())) continue;
        struct stat st {};
        // A link in the folder does not make its target one of ours.
        if (::lstat(it->path().c_str(), &st) == 0 && !S_ISLNK(st.st_mode) &&
            FileId{st.st_dev, st.st_ino} == id)
            return true;
    }
    return false;
}

} // namespace

bool made_beside_workbook(std::string_view workbook_name, std::string_view name) {
    if (workbook_name.empty()) return false;
    if (take(name, ".")) {
        if (!take(name, workbook_name)) return false;
        return name.starts_with(".") || is_temp_tail(name);
    }
    if (!take(name, workbook_name) || !take(name, ".")) return false;
    for (std::string_view label : kKeptAsideLabels) {
        std::string_view rest = name;
        if (take(rest, label) && take(rest, "-") && is_stamp_tail(rest)) return true;
    }
    return false;
}

OwnFiles workbook_own_files(const std::filesystem::path &workbook) {
    const std::string workbook_what = "the workbook Plenko has open";
    const std::string beside_what = "a file Plenko keeps beside its workbook";
    const std::string name = workbook.filename().string();
    OwnFiles out{OwnFile{workbook.parent_path(), name, OwnFile::Names::Exact, workbook_what},
                 OwnFile{workbook.parent_path(), name, OwnFile::Names::BesideWorkbook, beside_what}};
    const std::filesystem::path target = resolve_last_links(workbook);
    std::error_code ec;
    if (target != std::filesystem::absolute(workbook, ec).lexically_normal()) {
        const std::string target_name = target.filename().string();
        out.push_back(OwnFile{target.parent_path(), target_name, OwnFile::Names::Exact, workbook_what});
        out.push_back(
            OwnFile{target.parent_path(), target_name, OwnFile::Names::BesideWorkbook, beside_what});
        if (target_name != name)
            out.push_back(OwnFile{target.parent_path(), name, OwnFile::Names::BesideWorkbook, beside_what});
    }
    return out;
}

OwnFiles runtime_lock_own_files(const std::filesystem::path &runtime_dir,
                                const std::filesystem::path &workbook) {
    return {OwnFile{runtime_dir, "plenko-" + orvu_ui::instance_lock::path_key(workbook) + ".",
                    OwnFile::Names::Prefix, "Plenko's lock file"}};
}

OwnFiles recovery_own_files(const std::vector<std::filesystem::path> &folders) {
    OwnFiles out;
    for (const auto &folder : folders)
        out.push_back(OwnFile{folder, kRecoveryPrefix, OwnFile::Names::Prefix, "a recovery file of Plenko"});
    return out;
}

std::optional<std::string> own_file_named(const std::filesystem::path &path, const OwnFiles &files) {
    const std::filesystem::path resolved = resolve_last_links(path);
    const std::string name = resolved.filename().string();
    const std::optional<FileId> file = id_of(resolved);
    const std::optional<FileId> folder = id_of(resolved.parent_path());
    for (const OwnFile &place : files) {
        if (name_matches(place, name) && same_folder(resolved.parent_path(), folder, place.folder))
            return place.what;
        if (file && is_existing_member(place, *file)) return place.what;
    }
    return std::nullopt;
}

} // namespace plenko::persist
