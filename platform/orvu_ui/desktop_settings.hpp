#pragma once
// The desktop's preferences that the framework follows, read through the Settings portal
// (org.freedesktop.portal.Settings on the session bus): for now whether animations are wanted.
// Without a session bus or a portal nothing is ever reported.

#include <memory>
#include <optional>

namespace orvu_ui::desktop_settings {

class DesktopSettings {
  public:
    // Asks for the current value and follows its changes; answers arrive through poll.
    DesktopSettings();
    ~DesktopSettings();
    DesktopSettings(const DesktopSettings &) = delete;
    DesktopSettings &operator=(const DesktopSettings &) = delete;

    // Handles what arrived; the reduced-motion preference when it became known or changed.
    std::optional<bool> poll();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace orvu_ui::desktop_settings
