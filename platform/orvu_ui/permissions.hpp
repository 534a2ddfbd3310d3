#pragma once
// What the current user may do; passed through painting so widgets can grey out what is not allowed.

#include <string_view>

namespace orvu_ui::permissions {

class PermissionContext {
  public:
    // Permits everything.
    static PermissionContext permissive() { return PermissionContext(true); }
    // Permits nothing.
    static PermissionContext read_only() { return PermissionContext(false); }

    bool permits(std::string_view capability) const {
        (void)capability;
        return allow_all_;
    }

  private:
    explicit PermissionContext(bool allow_all) : allow_all_(allow_all) {}
    bool allow_all_;
};

} // namespace orvu_ui::permissions
