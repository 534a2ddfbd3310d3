#include "src/persist/own_files.hpp"

#include <sys/stat.h>

#include <system_error>

#include "platform/orvu_ui/instance_lock.hpp"

namespace plenko::persist {

namespace {

// As find_recovery_files names them.
constexpr const char *kRecoveryPrefix = "workbook.automerge.recovered-";
// More links in a row than this is a loop, as the kernel counts them.
constexpr int kMaxLinkHops = 40;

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

bool name_matches(const OwnFile &place, const std::string &name) {
    return place.family ? name.starts_with(place.name) : name == place.name;
}

// Whether a file of the place (an existing one) is the file `id`.
bool is_existing_member(const OwnFile &place, const FileId &id) {
    if (!place.family) return id_of(place.folder / place.name) == id;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(place.folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->path().filename().string().starts_with(place.name)) continue;
        struct stat st {};
        // A link in the folder does not make its target one of ours.
        if (::lstat(it->path().c_str(), &st) == 0 && !S_ISLNK(st.st_mode) &&
            FileId{st.st_dev, st.st_ino} == id)
            return true;
    }
    return false;
}

} // namespace

OwnFiles workbook_own_files(const std::filesystem::path &workbook) {
    const std::filesystem::path folder = workbook.parent_path();
    const std::string name = workbook.filename().string();
    return {OwnFile{folder, name, false, "the workbook Plenko has open"},
            OwnFile{folder, "." + name + ".", true, "a file Plenko keeps beside its workbook"}};
}

OwnFiles runtime_lock_own_files(const std::filesystem::path &runtime_dir,
                                const std::filesystem::path &workbook) {
    return {OwnFile{runtime_dir, "plenko-" + orvu_ui::instance_lock::path_key(workbook) + ".", true,
                    "Plenko's lock file"}};
}

OwnFiles recovery_own_files(const std::vector<std::filesystem::path> &folders) {
    OwnFiles out;
    for (const auto &folder : folders)
        out.push_back(OwnFile{folder, kRecoveryPrefix, true, "a recovery file of Plenko"});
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
