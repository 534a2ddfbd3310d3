#pragma once
// File choosers through the desktop portal (org.freedesktop.portal.FileChooser on the session
// bus). A request runs on its own named thread; its one reply arrives through a capacity-1
// channel that the interface thread polls. A channel closed without a reply means the portal went
// away before answering.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/orvu_ui/channel.hpp"

namespace orvu_ui::portal {

class FileFilter {
  public:
    explicit FileFilter(std::string label) : label_(std::move(label)) {}
    static FileFilter create(std::string label) { return FileFilter(std::move(label)); }
    FileFilter glob(std::string pattern) &&;
    const std::string& label() const { return label_; }
    const std::vector<std::string>& globs() const { return globs_; }

  private:
    std::string label_;
    std::vector<std::string> globs_;
};

struct PickReply {
    enum class Kind { Path, Cancelled, Error };
    Kind kind = Kind::Cancelled;
    std::filesystem::path path; // for Path
    std::string error;          // for Error

    static PickReply chosen(std::filesystem::path p) { return {Kind::Path, std::move(p), {}}; }
    static PickReply cancelled() { return {Kind::Cancelled, {}, {}}; }
    static PickReply failed(std::string message) { return {Kind::Error, {}, std::move(message)}; }
};

using PickReceiver = channel::Receiver<PickReply>;

class PickRequest {
  public:
    // Choose an existing file.
    static PickRequest open(std::string title, std::string accept_label);
    // Choose where to save, suggesting a file name.
    static PickRequest save(std::string title, std::string accept_label, std::string suggested_name);

    PickRequest thread_name(std::string name) &&;
    PickRequest filter(std::vector<FileFilter> filters) &&;
    // Offer an "All files" choice after the filters.
    PickRequest all_files() &&;

    bool is_save() const { return save_; }
    const std::string& title() const { return title_; }

    // Starts the request on its thread. Without a session bus or a portal, the reply is an error
    // saying so.
    PickReceiver send() &&;

  private:
    PickRequest() = default;
    bool save_ = false;
    std::string title_;
    std::string accept_label_;
    std::string suggested_name_;
    std::string thread_name_ = "orvu-portal";
    std::vector<FileFilter> filters_;
    bool all_files_ = false;
};

} // namespace orvu_ui::portal
