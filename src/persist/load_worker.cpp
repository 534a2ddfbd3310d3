#include "src/persist/load_worker.hpp"

#include <cerrno>

#include "src/persist/document_file.hpp"

namespace plenko::persist {

namespace {

LoadResult load(const std::filesystem::path &path) {
    auto file = read_document_file(path, true);
    if (!file) {
        if (file.error().error == ENOENT) return NothingSaved{};
        return LoadError{"could not read saved workbook: " + file.error().text};
    }
    auto document = crdt::Document::load(file->bytes);
    if (!document) return LoadError{"could not decode saved workbook: " + document.error().message()};
    auto loaded = std::make_unique<LoadedWorkbook>(LoadedWorkbook{std::move(*document), {}, file->stamp});
    loaded->heads = loaded->document.heads();
    return loaded;
}

} // namespace

void run_load_job(LoadJob job) {
    job.reply.try_send(Loaded{load(job.path), job.generation});
}

} // namespace plenko::persist
