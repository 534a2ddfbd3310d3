#include "src/persist/load_worker.hpp"

#include <cerrno>
#include <exception>

#include "src/persist/document_file.hpp"
#include "src/persist/link_target.hpp"
#include "src/persist/os_error.hpp"

namespace plenko::persist {

namespace {

LoadResult load(const std::filesystem::path &path) {
    // A link is read through only into a workbook; what it names otherwise is not opened (or read
    // beyond its first bytes), and the link is kept aside as the saved workbook that cannot be used.
    const auto link = follow_workbook_link(path);
    if (!link) return LoadError{"could not read saved workbook: " + os_error_text(link.error())};
    if (link->kind == WorkbookLink::Kind::NotAWorkbook)
        return LoadError{"could not read saved workbook: the workbook path is a symbolic link to " +
                         link->target.string() + ", " + link->what};
    auto file = read_document_file(link->target, false);
    if (!file) {
        if (file.error().error == ENOENT) return NothingSaved{};
        return LoadError{"could not read saved workbook: " + file.error().text};
    }
    auto document = crdt::Document::load(file->bytes);
    if (!document) return LoadError{"could not decode saved workbook: " + document.error().message()};
    auto loaded = std::make_unique<LoadedWorkbook>(
        LoadedWorkbook{std::move(*document), {}, file->stamp, digest_of(file->bytes)});
    loaded->heads = loaded->document.heads();
    return loaded;
}

} // namespace

void run_load_job(LoadJob job) {
    // Made before the work, so that reporting a failure never needs memory the failure took.
    std::string internal = "could not read saved workbook: the load stopped on an internal error";
    LoadResult result = NothingSaved{};
    try {
        result = load(job.path);
    } catch (const std::exception &e) {
        try {
            internal += ": ";
            internal += e.what();
        } catch (...) {
        }
        result = LoadError{std::move(internal)};
    } catch (...) {
        result = LoadError{std::move(internal)};
    }
    job.reply.try_send(Loaded{std::move(result), job.generation});
}

} // namespace plenko::persist
