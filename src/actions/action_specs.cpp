/*
 * Builds ActionSpec values that produce an encoded action or operation when invoked. Fixed specs
 * encode their PlenkoAction or PlenkoOperation once, at build time, and return the same
 * EncodedAction on every call. Text-driven specs declare one required "value" parameter and build
 * the action from its text at each call, with blank or unreadable text mapped to defaults or to
 * values validation refuses. Interchange specs read an optional path and run as lifecycle
 * operations returning an outcome. Whenever encoding yields nothing, an EncodedAction with the
 * type id and "{}" is returned instead.
 */
#include "src/actions/action_specs.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <memory>

#include "src/actions/constructors.hpp"
#include "src/actions/encoding.hpp"
#include "src/model/cell_coord.hpp"
#include "src/model/number.hpp"
#include "src/model/text.hpp"

namespace plenko::actions {

using orvu_actions::action::EncodedAction;
using orvu_actions::params::ActionArgs;
using orvu_actions::params::ParamSpec;
using orvu_actions::resource::derive_input;
using orvu_actions::resource::DOCUMENT_OPERATION;
using orvu_actions::resource::enforce_operation_type;
using orvu_actions::resource::Execution;
using orvu_actions::resource::Returns;

namespace {

// A position that validation refuses for any insertion: past the last row and column of the
// grid.
constexpr std::uint32_t OUTSIDE_GRID = std::numeric_limits<std::uint32_t>::max();

std::string decimal(std::uint64_t n) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, n);
    return std::string(buf, r.ptr);
}

// The empty JSON object under the requested type id gives a spec something to return when encoding
// yields nothing.
EncodedAction placeholder(std::string_view type_id) {
    return {std::string(type_id), "{}"};
}

std::string trimmed(std::string_view text) {
    return std::string(model::trim_white_space(text));
}

// A spec with one required parameter "value" whose text becomes the action.
ActionSpec text_action_spec(ArgumentLabels labels, std::function<PlenkoAction(std::string_view)> build) {
    // The parameter is required (the true), and it is read back under the same name "value" by
    // text_arg_adapter.
    auto input =
        derive_input({ParamSpec{"value", std::move(labels.param_label), true}}, std::move(labels.hint));
    return ActionSpec(std::move(labels.name), std::move(labels.label),
                      [build = std::move(build)](const ActionArgs &args) {
                          // build runs at each call, so the action reflects the text given then
                          // and not at spec creation.
                          return encode_workbook_action(build(text_arg_adapter(args)));
                      })
        .with_input(std::move(input));
}

} // namespace

ActionSpec spec_from_encoded(std::string name, std::string label, EncodedAction encoded) {
    // The arguments are ignored: every call returns a copy of the same encoded value.
    return ActionSpec(std::move(name), std::move(label),
                      [encoded = std::move(encoded)](const ActionArgs &) { return encoded; });
}

ActionSpec spec_from_action(std::string name, std::string label, std::string_view type_id,
                            const PlenkoAction &action) {
    // Encoding happens once here. A failure is not reported but becomes placeholder(type_id).
    auto encoded = encode_typed_action(type_id, action);
    return spec_from_encoded(std::move(name), std::move(label),
                             encoded ? std::move(*encoded) : placeholder(type_id));
}

ActionSpec spec_from_operation(std::string name, std::string label, std::string_view type_id,
                               const PlenkoOperation &operation) {
    auto encoded = encode_typed_operation(type_id, operation);
    return spec_from_encoded(std::move(name), std::move(label),
                             encoded ? std::move(*encoded) : placeholder(type_id));
}

ActionSpec action_spec(std::string name, std::string label, const PlenkoAction &action) {
    return spec_from_action(std::move(name), std::move(label), ACTION_TYPE_ID, action).typed_action();
}

ActionSpec resource_action_spec(std::string name, std::string label, const PlenkoAction &action) {
    // Only the exact name "delete" marks the spec destructive. "Delete" or "delete sheet" do not.
    const bool destructive = name == "delete";
    return action_spec(std::move(name), std::move(label), action).destructive(destructive);
}

ActionSpec operation_spec(std::string name, std::string label, std::uint8_t operation_class,
                          const PlenkoOperation &operation) {
    return spec_from_operation(std::move(name), std::move(label), OPERATION_TYPE_ID, operation)
        .with_operation_class(operation_class);
}

std::vector<ParamSpec> interchange_params() {
    // The path parameter is optional (the false), so an import or export can run without it.
    return {ParamSpec{std::string(PATH_PARAM), std::string(PATH_PARAM_LABEL), false}};
}

PlenkoOperation interchange_op_from_args(InterchangeKind kind, const ActionArgs &args) {
    std::optional<std::string> path = args.text(PATH_PARAM);
    // A path of only white space, e.g. "  ", counts as absent, so the user picks the file instead
    // of a blank name being used.
    if (path && model::trim_white_space(*path).empty()) path.reset();
    switch (kind) {
    case InterchangeKind::ImportCsv:
        return ImportCsv{std::move(path)};
    case InterchangeKind::ImportXlsx:
        return ImportXlsx{std::move(path)};
    case InterchangeKind::ImportOds:
        return ImportOds{std::move(path)};
    case InterchangeKind::ExportCsv:
        return ExportCsv{std::move(path)};
    case InterchangeKind::ExportXlsx:
        return ExportXlsx{std::move(path)};
    case InterchangeKind::ExportOds:
        return ExportOds{std::move(path)};
    }
    // Reached only for a kind outside the listed enumerators, which falls back to ImportCsv.
    return ImportCsv{std::move(path)};
}

EncodedAction enforced_interchange_op(InterchangeKind kind, const ActionArgs &args) {
    auto encoded = encode_typed_operation(OPERATION_TYPE_ID, interchange_op_from_args(kind, args));
    return enforce_operation_type(encoded ? std::move(*encoded) : placeholder(OPERATION_TYPE_ID),
                                  OPERATION_TYPE_ID);
}

ActionSpec path_operation_spec(std::string name, std::string label, std::uint8_t operation_class,
                               InterchangeKind kind, std::vector<ParamSpec> params, std::string hint) {
    // The parameters come from the caller, so the path must be declared under PATH_PARAM for
    // interchange_op_from_args to find it.
    return ActionSpec(std::move(name), std::move(label),
                      [kind](const ActionArgs &args) { return enforced_interchange_op(kind, args); })
        .with_input(derive_input(std::move(params), std::move(hint)))
        .with_operation_class(operation_class)
        .execution(Execution::Lifecycle)
        .returns(Returns::Outcome);
}

std::string text_arg_adapter(const ActionArgs &args) {
    // A missing value becomes the empty string, which each builder handles in its own way (a
    // default sheet name, a position outside the grid).
    return args.text("value").value_or(std::string());
}

PlenkoAction new_sheet_from_text(std::string_view text, std::uint64_t sheet_count) {
    std::string name = trimmed(text);
    // A blank name falls back to Sheet{count+1}: with 3 sheets, "  " gives "Sheet4". The count is
    // the one captured when the spec was built.
    if (name.empty()) name = "Sheet" + decimal(sheet_count + 1);
    return add_sheet_action(name);
}

PlenkoAction insert_row_from_text(std::string_view text, Index sheet, std::string_view sheet_id) {
    auto n = model::parse_u32(model::trim_white_space(text));
    // Typed rows are one-based, so "5" gives 4. "0", an empty text or a non-number give
    // OUTSIDE_GRID, which validation refuses instead of inserting at row 0.
    const std::uint32_t at = n && *n >= 1 ? *n - 1 : OUTSIDE_GRID;
    return InsertRow{sheet, std::string(sheet_id), at};
}

PlenkoAction insert_column_from_text(std::string_view text, Index sheet, std::string_view sheet_id) {
    auto index = model::column_index(model::trim_white_space(text));
    // Any text column_index cannot read becomes OUTSIDE_GRID, as with rows.
    return InsertColumn{sheet, std::string(sheet_id), index.value_or(OUTSIDE_GRID)};
}

ActionSpec new_sheet_spec(ArgumentLabels labels, std::uint64_t sheet_count) {
    return text_action_spec(
        std::move(labels), [sheet_count](std::string_view t) { return new_sheet_from_text(t, sheet_count); });
}

ActionSpec rename_sheet_spec(ArgumentLabels labels, Index sheet, std::string sheet_id) {
    return text_action_spec(std::move(labels), [sheet, id = std::move(sheet_id)](std::string_view t) {
        // Unlike new_sheet_from_text there is no fallback name, so a blank text gives an empty
        // name.
        return rename_sheet_action(sheet, id, trimmed(t));
    });
}

ActionSpec insert_row_spec(ArgumentLabels labels, Index sheet, std::string sheet_id) {
    return text_action_spec(std::move(labels), [sheet, id = std::move(sheet_id)](std::string_view t) {
        return insert_row_from_text(t, sheet, id);
    });
}

ActionSpec insert_column_spec(ArgumentLabels labels, Index sheet, std::string sheet_id) {
    return text_action_spec(std::move(labels), [sheet, id = std::move(sheet_id)](std::string_view t) {
        return insert_column_from_text(t, sheet, id);
    });
}

ActionSpec edit_chart_spec(ArgumentLabels labels, Index sheet, std::string sheet_id, std::string chart_id) {
    return text_action_spec(std::move(labels), [sheet, id = std::move(sheet_id),
                                                chart = std::move(chart_id)](std::string_view t) {
        return parse_chart_editor_input(sheet, id, chart, t);
    });
}

ActionSpec edit_comment_spec(ArgumentLabels labels, Index sheet, std::string sheet_id,
                             std::string comment_id) {
    return text_action_spec(std::move(labels), [sheet, id = std::move(sheet_id),
                                                comment = std::move(comment_id)](std::string_view t) {
        return edit_comment_action(sheet, id, comment, trimmed(t));
    });
}

ActionSpec reply_comment_spec(ArgumentLabels labels, Index sheet, std::string sheet_id,
                              std::string comment_id) {
    return text_action_spec(std::move(labels), [sheet, id = std::move(sheet_id),
                                                comment = std::move(comment_id)](std::string_view t) {
        // Replies built here always carry the author "You".
        return reply_comment_action(sheet, id, comment, "You", trimmed(t));
    });
}

ActionSpec text_operation_spec(ArgumentLabels labels, std::uint8_t operation_class, std::string type_id,
                               TextOperationBuilder build) {
    auto input =
        derive_input({ParamSpec{"value", std::move(labels.param_label), true}}, std::move(labels.hint));
    return ActionSpec(std::move(labels.name), std::move(labels.label),
                      [type_id = std::move(type_id), build = std::move(build)](const ActionArgs &args) {
                          // Unlike text_action_spec, the builder receives the type id and returns
                          // the encoded form itself.
                          return build(type_id, text_arg_adapter(args));
                      })
        .with_input(std::move(input))
        .with_operation_class(operation_class);
}

EncodedAction encode_go_to_cell(std::string_view type_id, std::string_view text) {
    // Encoded under OPERATION_TYPE_ID, then given to enforce_operation_type with the caller's
    // type_id. The reference is not trimmed here.
    auto encoded = encode_typed_operation(OPERATION_TYPE_ID, GoToCell{std::string(text)});
    return enforce_operation_type(encoded ? std::move(*encoded) : placeholder(OPERATION_TYPE_ID), type_id);
}

// Writes "title | kind | first:last", the three-part form that parse_chart_editor_input reads
// back.
std::string chart_description(std::string_view title, std::string_view kind, std::uint32_t c0,
                              std::uint32_t r0, std::uint32_t c1, std::uint32_t r1) {
    std::string out(title);
    out += " | ";
    out += kind;
    out += " | ";
    out += model::format_a1(c0, r0);
    out += ':';
    out += model::format_a1(c1, r1);
    return out;
}

namespace {

// The next "|"-separated part of `rest`, trimmed; `rest` moves past it and its separator.
std::string_view next_trimmed_part(std::string_view &rest, bool &more) {
    // With no bar the whole rest is the part and `more` turns false, ending the caller's loop.
    // "a|b" gives "a" with `more` true and rest "b".
    const std::size_t bar = rest.find('|');
    std::string_view part = rest.substr(0, bar);
    more = bar != std::string_view::npos;
    rest = more ? rest.substr(bar + 1) : std::string_view{};
    return model::trim_white_space(part);
}

std::optional<std::string> parse_chart_kind(std::string_view text) {
    std::string lower = model::ascii_lower(text);
    // Compared case-insensitively and stored in lower case: "Line" becomes "line".
    if (lower == "column" || lower == "line") return lower;
    return std::nullopt;
}

} // namespace

PlenkoAction parse_chart_editor_input(Index sheet, std::string_view sheet_id, std::string_view chart_id,
                                      std::string_view text) {
    // Every parse failure returns this value. It keeps the target ids but has an empty title, the
    // kind "invalid" and corners that run backward, from (1,1) to (0,0).
    const PutChart invalid{sheet, std::string(sheet_id), std::string(chart_id), "", "invalid", 1, 1, 0, 0};
    std::vector<std::string_view> parts;
    std::string_view rest = text;
    for (bool more = true; more;) {
        parts.push_back(next_trimmed_part(rest, more));
        // Stops as soon as a fourth part appears, so text with many bars is not split further.
        if (parts.size() > 3) return invalid;
    }
    // Fewer than three parts, e.g. "Sales | line", are refused as well.
    if (parts.size() != 3) return invalid;

    const std::string_view range = parts[2];
    std::optional<model::CellCoord> a, b;
    if (const std::size_t colon = range.find(':'); colon != std::string_view::npos) {
        a = model::parse_a1(range.substr(0, colon));
        b = model::parse_a1(range.substr(colon + 1));
    } else {
        // A single cell such as "B2" becomes a one-cell range with both corners equal.
        a = b = model::parse_a1(range);
    }
    if (!a || !b) return invalid;
    auto kind = parse_chart_kind(parts[1]);
    if (!kind) return invalid;
    // Corners are put in order with min and max, so "C5:A1" and "A1:C5" give the same chart. An
    // empty title is accepted.
    return PutChart{sheet,
                    std::string(sheet_id),
                    std::string(chart_id),
                    std::string(parts[0]),
                    std::move(*kind),
                    std::min(a->col, b->col),
                    std::min(a->row, b->row),
                    std::max(a->col, b->col),
                    std::max(a->row, b->row)};
}

} // namespace plenko::actions
