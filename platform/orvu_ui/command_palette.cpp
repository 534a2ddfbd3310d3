/*
 * Keeps the palette's entries, query, cursor and optional argument prompt, and turns keys and
 * pastes into a pending invocation or search choice. Every query edit goes through query_changed,
 * which sends the query to the asynchronous search and puts the cursor on the first row;
 * poll_search takes the answer and may run an Enter deferred while it was out. The rows are the
 * filtered entries followed by the current query's results, and the cursor, scrolling, hit-testing
 * and drawing all index that one sequence.
 */
#include "platform/orvu_ui/command_palette.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/orvu_ui/chrome_shell.hpp"
#include "platform/orvu_ui/search_provider.hpp"
#include "platform/orvu_ui/surface.hpp"
#include "platform/orvu_ui/utf8.hpp"

namespace orvu_ui::widget::command_palette {

using event::NamedKey;

namespace {
constexpr double kLabelHeight = 20.0;
constexpr double kHintHeight = 18.0;

// The text with each run of line breaks as one space.
std::string one_line(std::string_view text) {
    // after_break stays true across consecutive break characters, so "a\r\n\nb" becomes "a b"
    // rather than three spaces.
    std::string out;
    out.reserve(text.size());
    bool after_break = false;
    for (const char c : text) {
        const bool line_break = c == '\n' || c == '\r';
        if (!line_break)
            out += c;
        else if (!after_break)
            out += ' ';
        after_break = line_break;
    }
    return out;
}
} // namespace

CommandEntry CommandEntry::from_flat_action(orvu_actions::resource::FlatAction action) {
    return CommandEntry{std::move(action), {}};
}

void CommandPalette::clear() {
    entries_.clear();
    cursor_ = 0;
    first_row_ = 0;
    prompt_.reset();
    search_.clear();
    run_on_answer_ = false;
}

void CommandPalette::push(CommandEntry entry) {
    entries_.push_back(std::move(entry));
}

// The query is emptied directly rather than through query_changed, so no search is asked until the
// user edits it.
void CommandPalette::open() {
    open_ = true;
    rows_focused_ = false;
    prompt_.reset();
    query_.set_text("");
    cursor_ = 0;
    first_row_ = 0;
    search_.clear();
    run_on_answer_ = false;
}

void CommandPalette::open_action_argument(CommandEntry entry, std::string text) {
    open_ = true;
    start_prompt(std::move(entry), std::move(text), false);
}

// The query, entries and cursor stay, and a pending invocation or search choice survives closing
// so the owner can take it afterwards.
void CommandPalette::close() {
    open_ = false;
    prompt_.reset();
    run_on_answer_ = false;
}

void CommandPalette::set_search_provider(std::shared_ptr<const search::provider::SearchProvider> provider) {
    search_.set_provider(std::move(provider));
}

// Runs after every edit of the query: a deferred run belonged to the old query and is dropped, and
// the cursor returns to the first row.
void CommandPalette::query_changed() {
    rows_focused_ = false;
    cursor_ = 0;
    first_row_ = 0;
    run_on_answer_ = false;
    search_.ask(query_.text(), kSearchLimit);
}

// The flag is cleared whatever happens, so a deferred Enter runs at most once, and only while the
// palette is open on its list and the answer brought rows.
bool CommandPalette::poll_search() {
    if (!search_.poll()) return false;
    if (std::exchange(run_on_answer_, false) && open_ && !prompt_ && row_count() > 0) activate_selected();
    return true;
}

std::vector<search::provider::SearchResult> CommandPalette::visible_results() const {
    // Nothing shows for an empty query, while a search is out, or when the answer is for another
    // query, so stale results never follow the entries.
    if (query_.text().empty() || search_.pending() || search_.answered_query() != query_.text()) return {};
    return search_.results();
}

std::vector<std::size_t> CommandPalette::visible_entries() const {
    // An entry passes when every token of the normalized query occurs somewhere in its normalized
    // label, name and resource label, in any order; an empty query has no tokens, so every entry
    // passes.
    const std::string q = search::provider::normalize_search_text(query_.text());
    const auto words = search::provider::index_tokens(q);
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const auto &e = entries_[i];
        const std::string hay = search::provider::normalize_search_text(e.label() + " " + e.name() + " " +
                                                                        e.action.resource_label);
        if (std::all_of(words.begin(), words.end(),
                        [&](const std::string &w) { return hay.find(w) != std::string::npos; }))
            out.push_back(i);
    }
    return out;
}

void CommandPalette::keep_cursor_visible(std::size_t count) {
    // Clamps the cursor into [0, count) and scrolls so it lies among the shown rows. With count
    // 20, first row 0 and cursor 10, the first row becomes 10 + 1 - 8 = 3; the last step keeps it
    // at most 12.
    if (count == 0) {
        cursor_ = first_row_ = 0;
        return;
    }
    cursor_ = std::min(cursor_, count - 1);
    if (cursor_ < first_row_) first_row_ = cursor_;
    if (cursor_ >= first_row_ + kMaxRows) first_row_ = cursor_ + 1 - kMaxRows;
    first_row_ = std::min(first_row_, count > kMaxRows ? count - kMaxRows : 0);
}

void CommandPalette::set_cursor(std::size_t row) {
    cursor_ = row;
    keep_cursor_visible(row_count());
}

Rect CommandPalette::row_rect(std::size_t visible_row) const {
    // Rows sit below the query field, placed relative to the first shown row: with first row 3,
    // row 5 starts at top + 2 * 32.
    const double top = rect_.y0 + kPad + kInputHeight + kPad;
    const double y = top + static_cast<double>(visible_row - first_row_) * kRowHeight;
    return {rect_.x0 + kPad, y, rect_.x1 - kPad, y + kRowHeight};
}

std::optional<std::size_t> CommandPalette::row_at(double x, double y) const {
    // Only rows on screen are tested, and none exist while closed or prompting; the answer indexes
    // the whole row list, entries then results.
    if (!open_ || prompt_) return std::nullopt;
    const std::size_t count = row_count();
    for (std::size_t r = first_row_; r < count && r < first_row_ + kMaxRows; ++r)
        if (row_rect(r).contains(x, y)) return r;
    return std::nullopt;
}

void CommandPalette::start_prompt(CommandEntry entry, std::string text, bool select_all) {
    // select_all picks with_initial_value over set_text for the text; activate_selected passes
    // true, open_action_argument false.
    auto input = text_input::TextInput::local().with_id("command_palette_argument");
    if (select_all)
        input = std::move(input).with_initial_value(std::move(text));
    else
        input.set_text(std::move(text));
    prompt_ = Prompt{std::move(entry), std::move(input)};
}

void CommandPalette::activate_selected() {
    if (!open_) return;
    if (prompt_) {
        finish_prompt();
        return;
    }
    const auto visible = visible_entries();
    // Rows past the entries are results: with 3 entries, cursor 4 picks results[1].
    if (cursor_ >= visible.size()) {
        const auto results = visible_results();
        const std::size_t at = cursor_ - visible.size();
        if (at < results.size()) {
            chosen_ = SearchChoice{results[at]};
            close();
        } else if (visible.empty() && results.empty() && search_.pending()) {
            run_on_answer_ = true;
        }
        return;
    }
    const CommandEntry &entry = entries_[visible[cursor_]];
    // An entry that takes parameters opens its prompt, prefilled with its text, and the palette
    // stays open until the prompt finishes.
    if (!entry.action.spec.input().params.empty()) {
        start_prompt(entry, entry.text, true);
        return;
    }
    // Without parameters the invocation carries empty arguments and the palette closes at once.
    pending_ = PaletteInvocation{entry.action, {}};
    close();
}

void CommandPalette::finish_prompt() {
    // Only the first parameter receives the field's text; an entry without parameters, reached
    // through open_action_argument, gets empty arguments. Everything is read from prompt_ before
    // close resets it.
    const auto &params = prompt_->entry.action.spec.input().params;
    orvu_actions::params::ActionArgs args;
    if (!params.empty()) args.set(params.front().name, prompt_->input.text());
    pending_ = PaletteInvocation{prompt_->entry.action, std::move(args)};
    close();
}

std::optional<PaletteInvocation> CommandPalette::take_pending_invocation() {
    auto out = std::move(pending_);
    pending_.reset();
    return out;
}

PaletteSize CommandPalette::desired_size() const {
    // Prompt: 8 + 20 + 36 + 8 + 18 + 8 = 98 high. List: at least one row, so the empty message has
    // room, and at most kMaxRows; three rows give 8 + 36 + 8 + 96 + 8 = 156.
    if (prompt_) return {kWidth, kPad + kLabelHeight + kInputHeight + kPad + kHintHeight + kPad};
    const std::size_t rows = std::clamp<std::size_t>(row_count(), 1, kMaxRows);
    return {kWidth, kPad + kInputHeight + kPad + static_cast<double>(rows) * kRowHeight + kPad};
}

std::optional<text_selection::ClipboardText> CommandPalette::take_refused_paste() {
    if (prompt_)
        if (auto refused = prompt_->input.take_refused_paste()) return refused;
    return query_.take_refused_paste();
}

bool CommandPalette::take_overlong_paste() {
    // Both flags are taken on every call, so neither lingers to be reported after a later paste.
    const bool prompt = prompt_ && prompt_->input.take_overlong_paste();
    return query_.take_overlong_paste() || prompt;
}

void CommandPalette::paste(text_selection::ClipboardText read) {
    if (!open_) return;
    if (prompt_) return prompt_->input.paste(std::move(read));
    const std::string before = query_.text();
    query_.paste(std::move(read));
    // A paste that changes the query counts as typing: query_changed resets the cursor and
    // searches again.
    if (query_.text() != before) query_changed();
}

bool CommandPalette::handle_event(const Event &e, Modifiers mods, double scale) {
    if (!open_) return false;
    const auto *key = std::get_if<event::Key>(&e);
    // Escape and Enter are taken before the prompt or query sees them, so both work in either
    // mode.
    if (key && key->pressed && key->is(NamedKey::Escape)) {
        close();
        return true;
    }
    if (key && key->pressed && key->is(NamedKey::Enter)) {
        activate_selected();
        return true;
    }
    if (prompt_) {
        // The field's layout is set before the event, which may arrive before any draw places it;
        // the open prompt keeps every key, used or not.
        prompt_->input.apply_layout_external(Rect{rect_.x0 + kPad + 8, rect_.y0 + kPad + kLabelHeight,
                                                  rect_.x1 - kPad - 8,
                                                  rect_.y0 + kPad + kLabelHeight + kInputHeight});
        return prompt_->input.handle_event(e, mods, scale).consumed || key != nullptr;
    }
    const std::size_t count = row_count();
    if (key && key->pressed) {
        // Moves clamp at the ends rather than wrap: with 5 rows and the cursor on 3, PageDown
        // lands on 4; with no rows nothing moves.
        auto move = [&](long delta) {
            if (count == 0) return;
            const long next =
                std::clamp<long>(static_cast<long>(cursor_) + delta, 0, static_cast<long>(count) - 1);
            cursor_ = static_cast<std::size_t>(next);
            rows_focused_ = true;
            keep_cursor_visible(count);
        };
        if (key->is(NamedKey::ArrowDown) || key->is(NamedKey::Tab)) {
            move(1);
            return true;
        }
        if (key->is(NamedKey::ArrowUp)) {
            move(-1);
            return true;
        }
        if (key->is(NamedKey::PageDown)) {
            move(static_cast<long>(kMaxRows));
            return true;
        }
        if (key->is(NamedKey::PageUp)) {
            move(-static_cast<long>(kMaxRows));
            return true;
        }
    }
    query_.apply_layout_external(
        Rect{rect_.x0 + kPad + 8, rect_.y0 + kPad, rect_.x1 - kPad - 8, rect_.y0 + kPad + kInputHeight});
    // Comparing the text before and after catches every edit the input makes, whether typed,
    // deleted or pasted.
    const std::string before = query_.text();
    const bool used = query_.handle_event(e, mods, scale).consumed;
    if (query_.text() != before) query_changed();
    // Every key belongs to the open palette, used or not.
    return used || key != nullptr;
}

void CommandPalette::handle_event(const Event &e, Modifiers mods, state::State &, EventCtx &ctx,
                                  bool &consumed, double scale) {
    if (handle_event(e, mods, scale)) {
        consumed = true;
        ctx.request_redraw();
    }
}

void CommandPalette::draw(Scene &scene, const Affine &xf, const text_render::TextRenderer &renderer,
                          const Theme &theme, const presence::PresenceCtx &presence,
                          const permissions::PermissionContext &) {
    draw(scene, xf, renderer, theme, presence);
}

void CommandPalette::draw(Scene &scene, const Affine &xf, const text_render::TextRenderer &renderer,
                          const Theme &theme, const presence::PresenceCtx &presence) {
    if (!open_) return;
    const Rect r = rect_.normalized();
    chrome::shell::panel_shadow(scene, xf, r, theme, theme.radius_3, 1.0);
    scene.fill(RoundedRect{r, theme.radius_3}, chrome::shell::panel_ground(theme), xf);
    scene.stroke(surface::edge_outline(r, theme.radius_3), 1.0, chrome::shell::panel_border(theme), xf);
    const float size = theme.type_size_3;

    if (prompt_) {
        const auto &spec = prompt_->entry.action.spec;
        const auto &params = spec.input().params;
        const std::string label =
            params.empty() || params.front().label.empty() ? spec.label() : params.front().label;
        renderer.draw_text_weighted(scene, label, theme.type_size_2, theme.colors.text_muted,
                                    xf.pre_translate(r.x0 + kPad + 8, r.y0 + kPad), 2);
        const Rect field{r.x0 + kPad, r.y0 + kPad + kLabelHeight, r.x1 - kPad,
                         r.y0 + kPad + kLabelHeight + kInputHeight};
        surface::card(scene, xf, field, theme.colors.background, theme.radius_1);
        prompt_->input.set_font_size(size);
        prompt_->input.apply_layout_external(field.inset(8, 0, 8, 0));
        prompt_->input.draw(scene, xf, renderer, theme, presence);
        const std::string hint = spec.input().hint.value_or("Enter to run, Escape to cancel");
        renderer.draw_text(scene, hint, theme.type_size_1, theme.colors.text_subtle,
                           xf.pre_translate(r.x0 + kPad + 8, field.y1 + kPad));
        return;
    }

    const Rect field{r.x0 + kPad, r.y0 + kPad, r.x1 - kPad, r.y0 + kPad + kInputHeight};
    surface::card(scene, xf, field, theme.colors.background, theme.radius_1);
    query_.set_font_size(size);
    query_.apply_layout_external(field.inset(8, 0, 8, 0));
    if (query_.text().empty()) {
        const double top = field.y0 + (field.height() - renderer.measure_style("Ag", {size}).height) / 2.0;
        renderer.draw_text(scene, "Type a command", size, theme.colors.text_subtle,
                           xf.pre_translate(field.x0 + 8, top));
    }
    query_.draw(scene, xf, renderer, theme, presence);

    const auto visible = visible_entries();
    const auto results = visible_results();
    const std::size_t count = visible.size() + results.size();
    // The row count can change between frames as search answers arrive, so the cursor and scroll
    // are brought back in range before drawing.
    keep_cursor_visible(count);
    const double line_h = renderer.measure_style("Ag", {size}).height;
    // With no rows, the message sits where the first row would.
    if (count == 0) {
        const Rect row = row_rect(first_row_);
        renderer.draw_text(scene, "No matching commands", size, theme.colors.text_muted,
                           xf.pre_translate(row.x0 + 8, row.y0 + (kRowHeight - line_h) / 2.0));
        return;
    }
    const float meta_size = theme.type_size_2;
    for (std::size_t i = first_row_; i < count && i < first_row_ + kMaxRows; ++i) {
        const Rect row = row_rect(i);
        if (i == cursor_) {
            const auto tier = chrome::shell::selection_tier(theme, true, false);
            scene.fill(RoundedRect{row, theme.radius_1}, tier.fill, xf);
        }
        const double top = row.y0 + (kRowHeight - line_h) / 2.0;
        const bool is_entry = i < visible.size();
        const CommandEntry *e = is_entry ? &entries_[visible[i]] : nullptr;
        const search::provider::SearchResult *found = is_entry ? nullptr : &results[i - visible.size()];
        // A result's detail may be long; it never takes more than half the row from the title.
        // Each row is one line: line breaks in a result show as spaces.
        std::string meta = e ? e->action.resource_label : one_line(found->detail.value_or(std::string()));
        if (found) meta = renderer.elide_to_width(meta, meta_size, static_cast<float>(row.width() / 2.0));
        const double meta_w = meta.empty() ? 0.0 : renderer.measure(meta, meta_size);
        // The label gets the row less 16 of padding, and less the detail plus a 16 gap when there
        // is one: a row 544 wide with a 100-wide detail leaves 412.
        const double label_max = std::max(0.0, row.width() - 16 - (meta_w > 0 ? meta_w + 16 : 0));
        const std::string label = renderer.elide_to_width(e ? e->label() : one_line(found->title), size,
                                                          static_cast<float>(label_max));
        // Only entries can be drawn in the danger colour, and only when their action is
        // destructive; results never are.
        const bool danger = e && e->action.spec.is_destructive();
        renderer.draw_text(scene, label, size, danger ? theme.colors.danger : theme.colors.text,
                           xf.pre_translate(row.x0 + 8, top));
        if (!meta.empty())
            renderer.draw_text(
                scene, meta, meta_size, theme.colors.text_muted,
                xf.pre_translate(row.x1 - 8 - meta_w, row.y0 + (kRowHeight - meta_size * 1.25) / 2.0));
    }
}

std::size_t CommandPalette::query_caret() const {
    const std::string &t = query_.text();
    // The caret is a byte offset, clamped to the text and turned into a count of characters.
    return utf8::scalar_index_of_byte(t, std::min(query_.core().caret, t.size()));
}

std::optional<CommandPalette::PromptView> CommandPalette::prompt_view() const {
    if (!open_ || !prompt_) return std::nullopt;
    const auto &spec = prompt_->entry.action.spec;
    const auto &params = spec.input().params;
    const std::string &t = prompt_->input.text();
    return PromptView{params.empty() || params.front().label.empty() ? spec.label() : params.front().label, t,
                      utf8::scalar_index_of_byte(t, std::min(prompt_->input.core().caret, t.size())),
                      spec.input().hint.value_or("Enter to run, Escape to cancel")};
}

a11y::EditView CommandPalette::field_view() const {
    return prompt_ ? prompt_->input.accessible_view() : query_.accessible_view();
}

std::vector<ControlBinding> CommandPalette::control_action_bindings() const {
    return {
        {"palette.close", "Escape", {}, "Close the command palette"},
        {"palette.previous", "ArrowUp", {}, "Select the previous command"},
        {"palette.next", "ArrowDown", {}, "Select the next command"},
        {"palette.run", "Enter", {}, "Run the selected command"},
    };
}

} // namespace orvu_ui::widget::command_palette
