#include "launcher/workbook_lock.hpp"

#include "src/persist/workbook_path.hpp"

namespace plenko::launcher {

namespace {
std::filesystem::path beside(const std::filesystem::path &workbook, const char *suffix) {
    return workbook.parent_path() / ("." + workbook.filename().string() + suffix);
}
} // namespace

std::filesystem::path workbook_lock_path(const std::filesystem::path &workbook) {
    return beside(workbook, ".lock");
}

std::filesystem::path workbook_raise_path(const std::filesystem::path &workbook) {
    return beside(workbook, ".raise");
}

std::expected<orvu_ui::launch::ClaimedInstance, std::string>
claim_workbook_at(const std::optional<std::filesystem::path> &workbook) {
    using Kind = orvu_ui::instance_lock::LockFailure::Kind;
    orvu_ui::launch::ClaimedInstance claimed;
    if (!workbook) return claimed;
    auto lock = orvu_ui::instance_lock::acquire(workbook_lock_path(*workbook));
    if (!lock) {
        switch (lock.error().kind) {
        case Kind::HeldElsewhere:
            orvu_ui::raise_request::ask_to_raise(workbook_raise_path(*workbook));
            return std::unexpected("Plenko is already running with this workbook (" + workbook->string() + ")");
        case Kind::FolderUnwritable:
            return claimed;
        case Kind::Refused:
            return std::unexpected("Plenko cannot lock its workbook (" + workbook->string() +
                                   "): " + lock.error().text);
        }
    }
    claimed.lock = std::move(*lock);
    // Without a listener a second start is still refused; it only cannot raise this window.
    if (auto listener = orvu_ui::raise_request::Listener::listen(workbook_raise_path(*workbook)))
        claimed.raise = std::move(*listener);
    return claimed;
}

std::expected<orvu_ui::launch::ClaimedInstance, std::string> claim_workbook() {
    return claim_workbook_at(persist::default_workbook_path());
}

} // namespace plenko::launcher
