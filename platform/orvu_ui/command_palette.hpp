#pragma once
// The command palette: a filterable list of the program's actions. Running an entry without
// parameters leaves a pending invocation at once; an entry with parameters first asks for its
// argument in a prompt (prefilled with the entry's text). The owner places the palette
// (set_rect), feeds it events and takes the pending invocation once.

#include <optional>
#include <string>
#include <vector>

#include "platform/orvu_ui/palette_invocation.hpp"
#include "platform/orvu_ui/text_input.hpp"
#include "platform/orvu_ui/widget.hpp"

namespace orvu_ui::widget::command_palette {

struct CommandEntry {
    orvu_actions::resource::FlatAction action;
    std::string text; // the argument prompt's initial text

    static CommandEntry from_flat_action(orvu_actions::resource::FlatAction action);
    void set_text(std::string t) { text = std::move(t); }
    const std::string& label() const { return action.spec.label(); }
    const std::string& name() const { return action.name(); }
};

struct PaletteSize {
    double width = 0.0;
    double height = 0.0;
};

class CommandPalette : public Widget {
  public:
    // The palette that lists commands (closed and empty).
    static CommandPalette commands() { return CommandPalette{}; }

    std::string_view type_name() const override { return "orvu_ui::widget::command_palette::CommandPalette"; }

    void clear();
    void push(CommandEntry entry);
    const std::vector<CommandEntry>& entries() const { return entries_; }

    // Opens the list with an empty query and the cursor on the first entry.
    void open();
    // Opens straight into the argument prompt of `entry` with `text` (caret at its end).
    void open_action_argument(CommandEntry entry, std::string text);
    bool is_open() const { return open_; }
    bool is_prompting() const { return open_ && prompt_.has_value(); }
    void close();

    // The entries the query lets through, in order; the cursor indexes this list.
    std::vector<std::size_t> visible_entries() const;
    const std::string& query() const { return query_.text(); }
    std::size_t cursor() const { return cursor_; }
    void set_cursor(std::size_t row);
    // The row (an index into visible_entries) under a point in window coordinates.
    std::optional<std::size_t> row_at(double x, double y) const;
    // Runs the entry under the cursor: an invocation now, or its argument prompt.
    void activate_selected();
    std::optional<PaletteInvocation> take_pending_invocation();
    bool has_pending_invocation() const { return pending_.has_value(); }

    PaletteSize desired_size() const;
    void set_rect(const Rect& rect) { rect_ = rect; }
    const Rect& rect() const { return rect_; }

    // Keys: arrows move the cursor, Enter runs, Escape closes, the rest edit the query or the
    // argument. Answers whether the event was used.
    bool handle_event(const Event& e, Modifiers mods, double scale = 1.0);
    void handle_event(const Event& e, Modifiers mods, state::State& state, EventCtx& ctx, bool& consumed,
                      double scale) override;

    void draw(Scene& scene, const Affine& xf, const text_render::TextRenderer& renderer, const Theme& theme,
              const presence::PresenceCtx& presence);
    void draw(Scene& scene, const Affine& xf, const text_render::TextRenderer& renderer, const Theme& theme,
              const presence::PresenceCtx& presence, const permissions::PermissionContext& permissions) override;

    std::vector<ControlBinding> control_action_bindings() const override;
    std::optional<PaletteInvocation> take_palette_invocation() override { return take_pending_invocation(); }

    static constexpr double kWidth = 560.0;
    static constexpr double kPad = 8.0;
    static constexpr double kInputHeight = 36.0;
    static constexpr double kRowHeight = 32.0;
    static constexpr std::size_t kMaxRows = 8;

  private:
    struct Prompt {
        CommandEntry entry;
        text_input::TextInput input;
    };
    void start_prompt(CommandEntry entry, std::string text, bool select_all);
    void finish_prompt();
    Rect row_rect(std::size_t visible_row) const;
    void keep_cursor_visible(std::size_t count);

    std::vector<CommandEntry> entries_;
    bool open_ = false;
    text_input::TextInput query_ = text_input::TextInput::local().with_id("command_palette_query");
    std::optional<Prompt> prompt_;
    std::size_t cursor_ = 0;
    std::size_t first_row_ = 0;
    Rect rect_;
    std::optional<PaletteInvocation> pending_;
};

} // namespace orvu_ui::widget::command_palette
