/*
 * Turns an activation of a named interface element, given by its identity string, into the same
 * effect a click has. Toolbar identities toggle a dropdown menu or run a menu command, tab
 * identities switch the active sheet, and annotation identities are parsed into a card command and
 * then run against the active sheet. Annotation lookups search only the charts and comments held
 * in `app.view`, so an identity that is no longer in the view yields no command. After every card
 * command, `run_annotation_command` refreshes from the document and asks for a redraw.
 */
#include "src/app/bound_nodes.hpp"

#include <algorithm>
#include <string>

#include "src/actions/action_specs.hpp"
#include "src/actions/constructors.hpp"
#include "src/actions/resource_ids.hpp"
#include "src/app/chrome_layout.hpp"
#include "src/app/commits.hpp"
#include "src/app/menu_commands.hpp"
#include "src/app/refresh.hpp"
#include "src/app/selection_commands.hpp"
#include "src/doc/workbook.hpp"
#include "src/model/cell_coord.hpp"

namespace plenko::app {
namespace {

using Kind = orvu_ui::widget::Activation::Kind;

// A tab's identity is this prefix followed by the sheet's own identity, which is checked against
// the view's sheet records.
constexpr std::string_view kTabPrefix = "plenko.tab:";
constexpr std::string_view kAnnotationPrefix = "plenko.annotation:";

// Closes the settings panel and the tab popup so that only one popup is open at a time; choosing
// the menu that is already open closes it. The menu items are rebuilt because their layout depends
// on `open_menu`.
void toggle_toolbar_menu(PlenkoApp &app, ToolbarMenu menu) {
    app.popups.settings_panel_open = false;
    app.popups.popup.reset();
    app.popups.open_menu = app.popups.open_menu == menu ? kNoMenu : menu;
    build_menu_items(app);
    app.input.redraw = true;
}

// The pointer refers into `app.view.charts`, so it is valid only until that vector changes.
const doc::SheetChart *find_chart(const PlenkoApp &app, std::string_view id) {
    auto it = std::find_if(app.view.charts.begin(), app.view.charts.end(),
                           [&](const doc::SheetChart &c) { return c.id == id; });
    return it == app.view.charts.end() ? nullptr : &*it;
}

const doc::CommentThread *find_comment(const PlenkoApp &app, std::string_view id) {
    auto it = std::find_if(app.view.comments.begin(), app.view.comments.end(),
                           [&](const doc::CommentThread &c) { return c.id == id; });
    return it == app.view.comments.end() ? nullptr : &*it;
}

} // namespace

// Needs exactly two colons and three non-empty parts. For example, "comment:abc:toggle" gives kind
// "comment", id "abc" and verb "toggle", while "chart:a:b:open" is refused because of its third
// colon, so an id can never contain ':'.
std::optional<AnnotationCommand> annotation_node_command(const PlenkoApp &app, std::string_view rest) {
    const auto first = rest.find(':');
    if (first == std::string_view::npos) return std::nullopt;
    const auto second = rest.find(':', first + 1);
    // Refuses a third colon, so a verb cannot carry extra fields.
    if (second == std::string_view::npos || rest.find(':', second + 1) != std::string_view::npos)
        return std::nullopt;
    const std::string_view kind = rest.substr(0, first);
    const std::string id(rest.substr(first + 1, second - first - 1));
    const std::string_view verb = rest.substr(second + 1);
    // Catches inputs such as "chart::open", which has an empty id.
    if (kind.empty() || id.empty() || verb.empty()) return std::nullopt;
    if (kind == "chart") {
        const doc::SheetChart *chart = find_chart(app, id);
        if (!chart) return std::nullopt;
        // Opening moves the cursor to the annotation's anchor cell (c0, r0).
        if (verb == "open") return GoToAnchor{chart->c0, chart->r0};
        if (verb == "edit") return PromptChartEdit{id};
        if (verb == "delete") return RemoveChart{id};
        return std::nullopt;
    }
    if (kind == "comment") {
        const doc::CommentThread *thread = find_comment(app, id);
        if (!thread) return std::nullopt;
        if (verb == "open") return GoToAnchor{thread->c0, thread->r0};
        if (verb == "edit") return PromptCommentEdit{id};
        if (verb == "reply") return QuickReply{id};
        if (verb == "delete") return RemoveComment{id};
        // The target state is fixed when the command is built: the opposite of the thread's
        // current `resolved` flag.
        if (verb == "toggle") return ToggleResolved{id, !thread->resolved};
    }
    return std::nullopt;
}

bool activate_bound_node(PlenkoApp &app, std::string_view identity,
                         const orvu_ui::widget::Activation &activation, crdt::Document &doc) {
    // Non-plain activations are never handled here and return false.
    if (!activation.is_plain()) return false;
    if (identity == "plenko.toolbar.file") {
        toggle_toolbar_menu(app, kFileMenu);
    } else if (identity == "plenko.toolbar.format") {
        toggle_toolbar_menu(app, kFormatMenu);
    } else if (identity == "plenko.toolbar.more") {
        toggle_toolbar_menu(app, kMoreMenu);
    } else if (identity == "plenko.toolbar.autosum") {
        // AutoSum and settings use the same menu codes (19 and 17) as their toolbar table entries,
        // so both paths run the same command.
        run_menu_command(app, doc, MenuCommand{19, 0});
    } else if (identity == "plenko.toolbar.settings") {
        run_menu_command(app, doc, MenuCommand{17, 0});
    } else if (identity == "plenko.toolbar.formula-view") {
        toggle_formula_view(app);
    } else if (identity == "plenko.name-box") {
        open_name_box(app);
    } else if (identity == "plenko.formula-bar") {
        app.grid.begin_formula_bar_edit();
        app.input.redraw = true;
    } else if (identity == "plenko.new-sheet") {
        add_sheet(app, doc);
    } else if (identity.starts_with(kTabPrefix)) {
        const std::string_view id = identity.substr(kTabPrefix.size());
        // The tab's identity must appear among the view's sheet records before the document is
        // searched; an unknown or stale tab returns false.
        const bool known = std::any_of(app.view.sheet_records.begin(), app.view.sheet_records.end(),
                                       [&](const SheetRecord &r) { return r.identity == id; });
        const auto position = known ? doc::find_sheet_by_identity(doc, id) : std::nullopt;
        if (!position) return false;
        activate_sheet(app, doc, *position);
        app.input.redraw = true;
    } else if (identity.starts_with(kAnnotationPrefix)) {
        // Annotation buttons also need the default activation kind, on top of being plain.
        if (activation.kind != Kind::Default) return false;
        auto command = annotation_node_command(app, identity.substr(kAnnotationPrefix.size()));
        // An unparsable or stale identity reports false so the caller knows nothing happened.
        if (!command) return false;
        run_annotation_command(app, doc, *command);
    } else {
        return false;
    }
    // Reached only when a branch ran; it does not mean that a dispatched action succeeded.
    return true;
}

void run_annotation_command(PlenkoApp &app, crdt::Document &doc, const AnnotationCommand &command) {
    const actions::Index sheet = app.view.active_sheet;
    // The sheet index and identity are read once, before any dispatch, so every action in this
    // call targets the same sheet.
    const std::string sheet_id = active_sheet_identity(app, doc);
    // Sends the action; only an applied one earns the command's own status.
    auto send = [&](const actions::PlenkoAction &action, const char *status) {
        if (dispatch_or_report(app, doc, action)) app.status.status = status;
    };
    if (const auto *go = std::get_if<GoToAnchor>(&command)) {
        app.grid.set_cursor(go->col, go->row);
        // The status reads the cursor back from the grid rather than using the requested column
        // and row.
        app.status.status = "Opened " + model::format_a1(app.grid.cursor);
    } else if (const auto *edit = std::get_if<PromptChartEdit>(&command)) {
        // The chart is looked up again because it may have been removed between building the
        // command and running it.
        if (const doc::SheetChart *chart = find_chart(app, edit->chart_id)) {
            const std::string text = actions::chart_description(
                chart->title, doc::chart_kind_text(chart->kind), chart->c0, chart->r0, chart->c1, chart->r1);
            // If the palette cannot take the argument, the status says the editor is unavailable
            // rather than opening nothing silently.
            app.status.status =
                prompt_palette_argument(app, doc, actions::chart_resource_id(sheet_id, chart->id), text)
                    ? "Edit chart: title | type | source range"
                    : "Chart editor is no longer available";
        } else {
            app.status.status = "Chart no longer exists";
        }
    } else if (const auto *remove = std::get_if<RemoveChart>(&command)) {
        send(actions::DeleteChart{sheet, sheet_id, remove->chart_id}, "Deleted chart");
    } else if (const auto *reply = std::get_if<QuickReply>(&command)) {
        // A quick reply always posts the fixed author and text shown here.
        send(actions::reply_comment_action(sheet, sheet_id, reply->comment_id, "You", "Thanks — noted."),
             "Replied to comment");
    } else if (const auto *edit_comment = std::get_if<PromptCommentEdit>(&command)) {
        if (const doc::CommentThread *thread = find_comment(app, edit_comment->comment_id)) {
            app.status.status =
                prompt_palette_argument(app, doc, actions::comment_resource_id(sheet_id, thread->id),
                                        thread->body)
                    ? "Editing comment"
                    : "Comment editor is no longer available";
        } else {
            app.status.status = "Comment no longer exists";
        }
    } else if (const auto *toggle = std::get_if<ToggleResolved>(&command)) {
        // The status message follows the target state carried by the command.
        send(actions::SetCommentResolved{sheet, sheet_id, toggle->comment_id, toggle->resolved},
             toggle->resolved ? "Resolved comment" : "Reopened comment");
    } else if (const auto *remove_comment = std::get_if<RemoveComment>(&command)) {
        send(actions::DeleteComment{sheet, sheet_id, remove_comment->comment_id}, "Deleted comment");
    }
    // The refresh runs even when dispatch failed or the annotation was gone, so the view always
    // matches the document afterwards.
    refresh_from_document(app, doc);
    app.input.redraw = true;
}

} // namespace plenko::app
