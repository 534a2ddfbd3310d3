#include "launcher/workbook_lock.hpp"

#include "src/persist/workbook_path.hpp"

namespace plenko::launcher {

std::filesystem::path workbook_lock_path(const std::filesystem::path &workbook) {
    return workbook.parent_path() / ("." + workbook.filename().string() + ".lock");
}

std::expected<orvu_ui::instance_lock::InstanceLock, std::string> claim_workbook() {
    const auto workbook = persist::default_workbook_path();
    if (!workbook) return orvu_ui::instance_lock::InstanceLock{};
    auto lock = orvu_ui::instance_lock::acquire(workbook_lock_path(*workbook));
    if (lock) return std::move(*lock);
    if (lock.error().held_elsewhere)
        return std::unexpected("Plenko is already running with this workbook (" + workbook->string() + ")");
    return orvu_ui::instance_lock::InstanceLock{};
}

} // namespace plenko::launcher
