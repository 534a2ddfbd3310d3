#pragma once
// The command palette: a filterable list of the program's actions, followed by what the
// program's search provider finds for the query. Running an entry without parameters leaves a
// pending invocation at once; an entry with parameters first asks for its argument in a prompt
// (prefilled with the entry's text); choosing a search result leaves it as the pending choice.
// The owner places the palette (set_rect), feeds it events, polls it once a frame for search
// answers and takes the pending invocation or choice once.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/orvu_ui/async_search.hpp"
#include "platform/orvu_ui/palette_invocation.hpp"
#include "platform/orvu_ui/text_input.hpp"
#include "platform/orvu_ui/widget.hpp"

namespace orvu_ui::widget::command_palette {

struct CommandEntry {
    orvu_actions::resource::FlatAction action;
    std::string text; // the argument prompt's initial text

    static CommandEntry from_flat_action(orvu_actions::resource::FlatAction action);
    void set_text(std::string t) { text = std::move(t); }
    const std::string &label() const { return action.spec.label(); }
    const std::string &name() const { return action.name(); }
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
    const std::vector<CommandEntry> &entries() const { return entries_; }

    // Opens the list with an empty query and the cursor on the first entry.
    void open();
    // Opens straight into the argument prompt of `entry` with `text` (caret at its end).
    void open_action_argument(CommandEntry entry, std::string text);
    bool is_open() const { return open_; }
    bool is_prompting() const { return open_ && prompt_.has_value(); }
    void close();

    // Where the query is also looked up (none: commands only). Searches run on a worker; the
    // palette shows an answer only while it answers the current query.
    void set_search_provider(std::shared_ptr<const search::provider::SearchProvider> provider);
    // Takes a search answer that has arrived; true when the list changed (the owner redraws).
    bool poll_search();
    // A search for the open list's query is under way: its owner keeps frames coming until it answers.
    bool search_pending() const { return open_ && search_.pending(); }

    // The entries the query lets through, in order.
    std::vector<std::size_t> visible_entries() const;
    // The search results for the current query, best first; they follow the entries in the list.
    std::vector<search::provider::SearchResult> visible_results() const;
    // The rows of the list: the visible entries, then the visible results. The cursor indexes it.
    std::size_t row_count() const { return visible_entries().size() + visible_results().size(); }
    const std::string &query() const { return query_.text(); }
    std::size_t cursor() const { return cursor_; }
    void set_cursor(std::size_t row);
    // The first row shown (the list scrolls to keep the cursor in view).
    std::size_t first_visible_row() const { return first_row_; }
    // The caret in the query, in characters.
    std::size_t query_caret() const;
    // The cursor was last moved by a key (the rows have the focus), not by typing the query.
    bool rows_have_focus() const { return rows_focused_; }
    // The argument prompt while one is open: its label, text, caret (characters) and hint.
    struct PromptView {
        std::string label;
        std::string text;
        std::size_t caret = 0;
        std::string hint;
    };
    std::optional<PromptView> prompt_view() const;
    // The field being typed in (the argument prompt's, else the query), for assistive technology.
    a11y::EditView field_view() const;
    // Where a row of the list is drawn (window coordinates).
    Rect row_bounds(std::size_t row) const { return row_rect(row); }
    // The row (an index into visible_entries) under a point in window coordinates.
    std::optional<std::size_t> row_at(double x, double y) const;
    // Runs the row under the cursor: an entry's invocation now or its argument prompt, or the
    // choice of a result. With no rows while a search is under way, the first row the answer
    // brings is run when it arrives.
    void activate_selected();
    std::optional<PaletteInvocation> take_pending_invocation();
    bool has_pending_invocation() const { return pending_.has_value(); }

    PaletteSize desired_size() const;
    void set_rect(const Rect &rect) { rect_ = rect; }
    const Rect &rect() const { return rect_; }

    // Keys: arrows move the cursor, Enter runs, Escape closes, the rest edit the query or the
    // argument. Answers whether the event was used.
    bool handle_event(const Event &e, Modifiers mods, double scale = 1.0);
    // The clipboard of the last Control+V in the query or an argument that pasted nothing (too
    // large, empty, or its holder failed), once: the owner says why.
    std::optional<text_selection::ClipboardText> take_refused_paste();
    // Whether the last paste into the query or an argument was refused as longer than the field
    // holds (kMaxFieldBytes), once.
    bool take_overlong_paste();
    // Pastes what a read of the clipboard gave into the field in use (an argument's, else the
    // query): the owner's answer to Control+V, which the palette takes but does not read the
    // clipboard for.
    void paste(text_selection::ClipboardText read);
    void handle_event(const Event &e, Modifiers mods, state::State &state, EventCtx &ctx, bool &consumed,
                      double scale) override;

    void draw(Scene &scene, const Affine &xf, const text_render::TextRenderer &renderer, const Theme &theme,
              const presence::PresenceCtx &presence);
    void draw(Scene &scene, const Affine &xf, const text_render::TextRenderer &renderer, const Theme &theme,
              const presence::PresenceCtx &presence,
              const permissions::PermissionContext &permissions) override;

    std::vector<ControlBinding> control_action_bindings() const override;
    std::optional<PaletteInvocation> take_palette_invocation() override { return take_pending_invocation(); }
    std::optional<SearchChoice> take_search_choice() override { return std::exchange(chosen_, std::nullopt); }

    static constexpr double kWidth = 560.0;
    static constexpr double kPad = 8.0;
    static constexpr double kInputHeight = 36.0;
    static constexpr double kRowHeight = 32.0;
    static constexpr std::size_t kMaxRows = 8;
    // Search results asked for: as many as the list shows at once.
    static constexpr std::size_t kSearchLimit = kMaxRows;

  private:
    struct Prompt {
        CommandEntry entry;
        text_input::TextInput input;
    };
    void start_prompt(CommandEntry entry, std::string text, bool select_all);
    void finish_prompt();
    Rect row_rect(std::size_t visible_row) const;
    void keep_cursor_visible(std::size_t count);
    void query_changed();

    std::vector<CommandEntry> entries_;
    bool open_ = false;
    text_input::TextInput query_ = text_input::TextInput::local().with_id("command_palette_query");
    std::optional<Prompt> prompt_;
    std::size_t cursor_ = 0;
    std::size_t first_row_ = 0;
    bool rows_focused_ = false;
    Rect rect_;
    std::optional<PaletteInvocation> pending_;
    search::AsyncSearch search_;
    bool run_on_answer_ = false;
    std::optional<SearchChoice> chosen_;
};

} // namespace orvu_ui::widget::command_palette
