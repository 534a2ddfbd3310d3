#pragma once
// The desktop's preferences that the framework follows, read through the Settings portal
// (org.freedesktop.portal.Settings on the session bus): for now whether animations are wanted.
// Without a session bus or a portal nothing is ever reported. Answers and signals are delivered
// through the main context the loop pumps.

#include <memory>
#include <optional>

#include "platform/orvu_ui/main_context.hpp"

namespace orvu_ui::desktop_settings {

class DesktopSettings {
  public:
    // Asks for the current value and follows its changes; answers arrive as `context` is pumped,
    // and poll reports them.
    explicit DesktopSettings(main_context::MainContext &context);
    ~DesktopSettings();
    DesktopSettings(const DesktopSettings &) = delete;
    DesktopSettings &operator=(const DesktopSettings &) = delete;

    // The reduced-motion preference when it became known or changed since the last poll.
    std::optional<bool> poll();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace orvu_ui::desktop_settings
