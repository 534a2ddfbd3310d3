/*
 * Checks each action variant against the document before it is applied, refusing with a message
 * through validation_error. validate_action dispatches on the variant. Batch and import checks
 * walk every write and share the per-cell rules of grid bounds, input size, UTF-8 and format
 * specs. SeenCells rejects duplicate coordinates, and FormatCheck skips a format text that
 * repeats. Sheet targets are matched by identity, new identities must be UUID texts not yet
 * present, and insertion anchors are checked against the current tab order.
 */
#include "src/actions/validation.hpp"

#include <algorithm>
#include <limits>
#include <type_traits>
#include <unordered_set>

#include "src/actions/uuid.hpp"
#include "src/doc/workbook.hpp"
#include "src/model/cell_coord.hpp"
#include "src/model/number_format.hpp"
#include "src/model/text.hpp"

namespace plenko::actions {

using orvu_actions::action::ActionError;

namespace {

// Highest 0-based column and row indices inside the grid.
constexpr std::uint32_t LAST_COL = model::MAX_COLS - 1;
constexpr std::uint32_t LAST_ROW = model::MAX_ROWS - 1;

Checked refuse(std::string_view message) {
    return std::unexpected(validation_error(message));
}

bool in_grid(std::uint32_t col, std::uint32_t row) {
    return col <= LAST_COL && row <= LAST_ROW;
}

// A text of only white space counts as blank, as well as an empty one.
bool blank(std::string_view text) {
    return model::trim_white_space(text).empty();
}

// Clamps at the u64 maximum instead of wrapping, so a running total can never fall back below a
// limit.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max()
                                                             : a + b;
}

// (column, row) pairs already met in one batch or one imported sheet.
class SeenCells {
  public:
    explicit SeenCells(std::size_t expected) { seen_.reserve(expected); }
    // False when the pair was met before.
    bool insert(std::uint32_t col, std::uint32_t row) {
        // Column in the high 32 bits and row in the low 32 give each pair a distinct key.
        return seen_.insert((static_cast<std::uint64_t>(col) << 32) | row).second;
    }

  private:
    std::unordered_set<std::uint64_t> seen_;
};

// valid_format_spec for the formats of one batch, where one text tends to repeat.
class FormatCheck {
  public:
    bool operator()(const std::string &text) {
        // Only the last accepted text is remembered, so a run of the same format is parsed once; a
        // failing text is not remembered.
        if (has_last_ && text == last_) return true;
        if (!valid_format_spec(text)) return false;
        last_ = text;
        has_last_ = true;
        return true;
    }

  private:
    std::string last_;
    bool has_last_ = false;
};

Checked check_import(const ImportSheets &a, const crdt::Document &doc) {
    // An empty import is refused, as well as one over MAX_IMPORT_SHEETS.
    if (a.sheets.empty() || a.sheets.size() > MAX_IMPORT_SHEETS)
        return refuse("an import must contain between one and 64 sheets");
    // Views into the import's own identity strings; these catch two sheets of one import sharing
    // an identity, which the document lookup alone would not.
    std::unordered_set<std::string_view> identities;
    // Cell and byte totals run across all sheets of the import, not per sheet.
    std::uint64_t cell_count = 0;
    std::uint64_t byte_sum = 0;
    FormatCheck format_ok;
    for (const ImportedSheet &sheet : a.sheets) {
        if (!valid_sheet_name(sheet.name))
            return refuse("imported sheet name is empty, too long, or contains control characters");
        if (auto fresh = check_new_sheet_identity(doc, sheet.sheet_id); !fresh) return fresh;
        if (!identities.insert(sheet.sheet_id).second) return refuse("an import reuses a sheet identity");
        // Capped so that a huge cell list does not reserve more than the import could ever accept.
        SeenCells seen(std::min<std::size_t>(sheet.cells.size(), MAX_IMPORT_CELLS));
        for (const CellWrite &w : sheet.cells) {
            // Totals are raised before the cell's own checks, so the count and size limits are
            // tested first, at the write that crosses them.
            cell_count = saturating_add(cell_count, 1);
            byte_sum = saturating_add(byte_sum, w.raw.size());
            if (cell_count > MAX_IMPORT_CELLS) return refuse("an import has too many populated cells");
            if (byte_sum > MAX_IMPORT_BYTES) return refuse("imported cell input is too large");
            // A single oversized input is reported with the same bounds message as an out-of-grid
            // coordinate.
            if (!in_grid(w.col, w.row) || w.raw.size() > MAX_CELL_INPUT_BYTES)
                return refuse("imported cell is outside the workbook bounds");
            if (!model::is_valid_utf8(w.raw)) return refuse("imported cell input is not valid UTF-8");
            if (w.fmt && !format_ok(*w.fmt)) return refuse("imported cell format is invalid");
            // Duplicates are checked per sheet: the same coordinate on two sheets is allowed.
            if (!seen.insert(w.col, w.row))
                return refuse("an imported sheet contains the same cell more than once");
        }
    }
    return {};
}

Checked check_set_cells(const SetCells &a, const crdt::Document &doc) {
    if (auto target = check_sheet_target(doc, a.sheet_id); !target) return target;
    // Reserves for at most MAX_BATCH_WRITES, the most writes a batch may hold.
    SeenCells seen(std::min(a.cells.size(), MAX_BATCH_WRITES));
    FormatCheck format_ok;
    for (std::size_t i = 0; i < a.cells.size(); ++i) {
        const CellWrite &w = a.cells[i];
        // Checked inside the loop, so a batch one over the limit is refused at its first extra
        // write, after the earlier writes have passed.
        if (i >= MAX_BATCH_WRITES) return refuse("too many cells in one action");
        if (!in_grid(w.col, w.row)) return refuse("cell coordinate is outside the workbook grid");
        if (w.raw.size() > MAX_CELL_INPUT_BYTES) return refuse("cell input is too large");
        if (!model::is_valid_utf8(w.raw)) return refuse("cell input is not valid UTF-8");
        if (w.fmt && !format_ok(*w.fmt)) return refuse("cell format is invalid");
        if (!seen.insert(w.col, w.row)) return refuse("the same cell appears more than once in one action");
    }
    return {};
}

// The same per-write rules as check_set_cells without input size and UTF-8; every write carries a
// format, so each one is checked.
Checked check_set_formats(const SetFormats &a, const crdt::Document &doc) {
    if (auto target = check_sheet_target(doc, a.sheet_id); !target) return target;
    SeenCells seen(std::min(a.cells.size(), MAX_BATCH_WRITES));
    FormatCheck format_ok;
    for (std::size_t i = 0; i < a.cells.size(); ++i) {
        const FormatWrite &w = a.cells[i];
        if (i >= MAX_BATCH_WRITES) return refuse("too many cells in one action");
        if (!in_grid(w.col, w.row)) return refuse("cell coordinate is outside the workbook grid");
        if (!format_ok(w.fmt)) return refuse("cell format is invalid");
        if (!seen.insert(w.col, w.row)) return refuse("the same cell appears more than once in one action");
    }
    return {};
}

Checked check_name(std::string_view name) {
    if (!valid_sheet_name(name))
        return refuse("sheet name is empty, too long, or contains control characters");
    return {};
}

// The sheet target, then one more condition with its message.
Checked check_target_then(const crdt::Document &doc, std::string_view sheet_id, bool ok,
                          std::string_view message) {
    if (auto target = check_sheet_target(doc, sheet_id); !target) return target;
    // The caller evaluates the condition before the call, so a missing sheet still takes
    // precedence over a bad payload in the refusal.
    if (!ok) return refuse(message);
    return {};
}

Checked check_chart(const PutChart &a, const crdt::Document &doc) {
    // Title limits are in bytes; the chart kind must be exactly "column" or "line",
    // case-sensitive.
    const bool ok = is_uuid_text(a.chart_id) && model::is_valid_utf8(a.title) && !blank(a.title) &&
                    a.title.size() <= MAX_TEXT_PAYLOAD_BYTES && (a.kind == "column" || a.kind == "line") &&
                    range_in_grid(a.c0, a.r0, a.c1, a.r1);
    return check_target_then(doc, a.sheet_id, ok, "chart payload is invalid");
}

} // namespace

ActionError validation_error(std::string_view message) {
    // Every validation failure is a refusal carrying a copy of the message.
    return ActionError::refused(std::string(message));
}

bool has_control_char(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const char32_t c = model::decode_utf8(text, pos);
        // An ill-formed byte decodes as U+FFFD, which is no control character.
        if (pos == start + 1 && static_cast<unsigned char>(text[start]) >= 0x80) continue;
        // C0 controls U+0000 to U+001F, DEL and the C1 range U+0080 to U+009F; tab and newline
        // count as control characters too.
        if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return true;
    }
    return false;
}

// Length is counted in Unicode scalars, so an "é" written as two bytes counts as one character
// toward MAX_SHEET_NAME_CHARS.
bool valid_sheet_name(std::string_view text) {
    return model::is_valid_utf8(text) && !blank(text) && model::scalar_count(text) <= MAX_SHEET_NAME_CHARS &&
           !has_control_char(text);
}

// Unlike sheet names, the payload length is limited in bytes.
bool valid_text_payload(std::string_view text) {
    return model::is_valid_utf8(text) && text.size() <= MAX_TEXT_PAYLOAD_BYTES && !blank(text) &&
           !has_control_char(text);
}

bool range_in_grid(std::uint32_t c0, std::uint32_t r0, std::uint32_t c1, std::uint32_t r1) {
    // Both corners must be inside the grid and given in order, so a single cell (c0 == c1, r0 ==
    // r1) passes.
    return in_grid(c0, r0) && in_grid(c1, r1) && c0 <= c1 && r0 <= r1;
}

bool valid_format_spec(std::string_view text) {
    // Canonical-form check: the text must equal its own re-printed form after parsing, so any
    // other spelling of an equivalent format is refused.
    return model::format_spec_text(model::parse_format_spec_usd(text)) == text;
}

Checked check_sheet_target(const crdt::Document &doc, std::string_view sheet_id) {
    // An empty identity gets its own message before any lookup.
    if (sheet_id.empty()) return refuse("sheet identity is missing");
    // Ill-formed UTF-8 is refused without a lookup and is reported as a stale target.
    if (!model::is_valid_utf8(sheet_id) || !doc::find_sheet_by_identity(doc, sheet_id))
        return refuse("sheet target no longer matches its identity");
    return {};
}

Checked check_new_sheet_identity(const crdt::Document &doc, std::string_view new_id) {
    if (!is_uuid_text(new_id)) return refuse("new sheet identity is not a UUID");
    if (doc::find_sheet_by_identity(doc, new_id)) return refuse("new sheet identity already exists");
    return {};
}

// The tab-order identities of the current sheets with the moving sheet left out, so a move is
// judged against the order that remains once that sheet is lifted out; positions without an
// identity are skipped.
std::vector<std::string> anchor_list(const crdt::Document &doc,
                                     const std::optional<std::string_view> &moving) {
    std::vector<std::string> list;
    const std::size_t count = doc::peek_sheet_count(doc);
    list.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        auto identity = doc::sheet_identity(doc, i);
        if (!identity || (moving && *identity == *moving)) continue;
        list.push_back(std::move(*identity));
    }
    return list;
}

Checked check_insertion_anchor(const crdt::Document &doc, const std::optional<std::string> &before,
                               const std::optional<std::string> &after,
                               const std::optional<std::string_view> &moving) {
    const std::vector<std::string> list = anchor_list(doc, moving);
    auto find = [&](const std::string &id) { return std::find(list.begin(), list.end(), id); };
    bool ok = false;
    // Ill-formed anchor text is refused outright instead of being looked up.
    if ((before && !model::is_valid_utf8(*before)) || (after && !model::is_valid_utf8(*after))) {
        ok = false;
    } else if (before && after) {
        auto at = find(*before);
        // The two anchors must be neighbours: with the order [A, B, C], before = "C" and after =
        // "B" passes because B directly precedes C, while after = "A" fails.
        ok = at != list.end() && at != list.begin() && *std::prev(at) == *after;
    } else if (before) {
        // A single anchor only needs to be present; the other side is not constrained.
        ok = find(*before) != list.end();
    } else if (after) {
        ok = find(*after) != list.end();
    } else {
        // With neither anchor the order must be empty: a workbook with no sheets for an insert, or
        // a move of the only sheet.
        ok = list.empty();
    }
    if (!ok) return refuse("sheet insertion anchor no longer matches");
    return {};
}

// Single-cell rules shared by SetCell and SetFormat; the target sheet is checked before the
// coordinate and the payload.
Checked check_cell_write(const crdt::Document &doc, std::string_view sheet_id, std::string_view raw,
                         std::uint32_t col, std::uint32_t row, const std::optional<std::string> &fmt) {
    if (auto target = check_sheet_target(doc, sheet_id); !target) return target;
    if (!in_grid(col, row)) return refuse("cell coordinate is outside the workbook grid");
    if (raw.size() > MAX_CELL_INPUT_BYTES) return refuse("cell input is too large");
    if (!model::is_valid_utf8(raw)) return refuse("cell input is not valid UTF-8");
    if (fmt && !valid_format_spec(*fmt)) return refuse("cell format is invalid");
    return {};
}

// Each branch returns the first refusal it meets, in the order its checks are written; an empty
// Checked means the action may be applied.
Checked validate_action(const PlenkoAction &action, const crdt::Document &doc) {
    return std::visit(
        [&doc](const auto &a) -> Checked {
            using T = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<T, ImportSheets>) {
                return check_import(a, doc);
            } else if constexpr (std::is_same_v<T, SetCell>) {
                return check_cell_write(doc, a.sheet_id, a.raw, a.col, a.row, a.fmt);
            } else if constexpr (std::is_same_v<T, SetFormat>) {
                // A format write has no input text, so only the coordinate and the format are
                // checked.
                return check_cell_write(doc, a.sheet_id, {}, a.col, a.row, a.fmt);
            } else if constexpr (std::is_same_v<T, SetCells>) {
                return check_set_cells(a, doc);
            } else if constexpr (std::is_same_v<T, SetFormats>) {
                return check_set_formats(a, doc);
            } else if constexpr (std::is_same_v<T, AddSheet>) {
                if (auto name = check_name(a.name); !name) return name;
                return check_new_sheet_identity(doc, a.new_sheet_id);
            } else if constexpr (std::is_same_v<T, InsertSheet>) {
                if (auto name = check_name(a.name); !name) return name;
                if (auto fresh = check_new_sheet_identity(doc, a.new_sheet_id); !fresh) return fresh;
                // A new sheet is not yet in the order, so no identity is left out of the anchor
                // list.
                return check_insertion_anchor(doc, a.before_sheet_id, a.after_sheet_id, std::nullopt);
            } else if constexpr (std::is_same_v<T, DeleteSheet>) {
                // Removing the only sheet would leave a workbook without sheets; refusing says so
                // instead of reporting a deletion that did not happen.
                return check_target_then(doc, a.sheet_id, doc::peek_sheet_count(doc) > 1,
                                         "the last sheet cannot be deleted");
            } else if constexpr (std::is_same_v<T, RenameSheet>) {
                if (auto name = check_name(a.name); !name) return name;
                return check_sheet_target(doc, a.sheet_id);
            } else if constexpr (std::is_same_v<T, MoveSheet>) {
                if (auto target = check_sheet_target(doc, a.sheet_id); !target) return target;
                // The moved sheet is left out of the anchor list, so it cannot anchor itself.
                return check_insertion_anchor(doc, a.before_sheet_id, a.after_sheet_id,
                                              std::string_view(a.sheet_id));
            } else if constexpr (std::is_same_v<T, DuplicateSheet>) {
                if (auto target = check_sheet_target(doc, a.sheet_id); !target) return target;
                return check_new_sheet_identity(doc, a.new_sheet_id);
            } else if constexpr (std::is_same_v<T, SetSheetColor>) {
                return check_target_then(doc, a.sheet_id, !a.color || *a.color < TAB_COLOR_COUNT,
                                         "sheet color is invalid");
            } else if constexpr (std::is_same_v<T, InsertRow>) {
                // An insert must be strictly below the last row, while a delete may target the
                // last row itself; columns follow the same rule below.
                return check_target_then(doc, a.sheet_id, a.at < LAST_ROW,
                                         "row insertion position is outside the workbook grid");
            } else if constexpr (std::is_same_v<T, DeleteRow>) {
                return check_target_then(doc, a.sheet_id, a.at <= LAST_ROW,
                                         "row is outside the workbook grid");
            } else if constexpr (std::is_same_v<T, InsertColumn>) {
                return check_target_then(doc, a.sheet_id, a.at < LAST_COL,
                                         "column insertion position is outside the workbook grid");
            } else if constexpr (std::is_same_v<T, DeleteColumn>) {
                return check_target_then(doc, a.sheet_id, a.at <= LAST_COL,
                                         "column is outside the workbook grid");
            } else if constexpr (std::is_same_v<T, SetDocSettings>) {
                // Document settings carry nothing this check looks at, so they always pass.
                return {};
            } else if constexpr (std::is_same_v<T, PutChart>) {
                return check_chart(a, doc);
            } else if constexpr (std::is_same_v<T, DeleteChart>) {
                // Only the form of the identity is checked here, not whether the chart exists.
                return check_target_then(doc, a.sheet_id, is_uuid_text(a.chart_id),
                                         "chart identity is invalid");
            } else if constexpr (std::is_same_v<T, PutComment>) {
                // The anchor range uses the same grid rules as charts; author and body must both
                // be non-blank, bounded, control-free UTF-8.
                const bool ok = is_uuid_text(a.comment_id) && range_in_grid(a.c0, a.r0, a.c1, a.r1) &&
                                valid_text_payload(a.author) && valid_text_payload(a.body);
                return check_target_then(doc, a.sheet_id, ok, "comment payload is invalid");
            } else if constexpr (std::is_same_v<T, ReplyComment>) {
                // Both the thread identity and the reply identity must be UUID texts.
                const bool ok = is_uuid_text(a.comment_id) && is_uuid_text(a.reply_id) &&
                                valid_text_payload(a.author) && valid_text_payload(a.body);
                return check_target_then(doc, a.sheet_id, ok, "comment reply payload is invalid");
            } else if constexpr (std::is_same_v<T, EditComment>) {
                const bool ok = is_uuid_text(a.comment_id) && valid_text_payload(a.body);
                return check_target_then(doc, a.sheet_id, ok, "comment edit payload is invalid");
            } else {
                // The remaining variants are DeleteComment and SetCommentResolved; a variant added
                // without its own branch stops the build here.
                static_assert(std::is_same_v<T, DeleteComment> || std::is_same_v<T, SetCommentResolved>);
                return check_target_then(doc, a.sheet_id, is_uuid_text(a.comment_id),
                                         "comment identity is invalid");
            }
        },
        action);
}

} // namespace plenko::actions
