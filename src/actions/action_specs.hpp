#pragma once
// Action specs: the named, labelled actions the action system lists, searches and invokes for
// the workbook. A fixed spec encodes its action once and hands out copies; an argument-driven
// spec builds its action from the text the user gives for its one parameter "value", keeping the
// identities and positions it was built with. Invalid argument text never fails a spec: it
// becomes an action that validation refuses (or a blank name the action's own rules handle).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/orvu_actions/params.hpp"
#include "platform/orvu_actions/resource.hpp"
#include "src/actions/action.hpp"

namespace plenko::actions {

using orvu_actions::resource::ActionSpec;

// ---- fixed specs ----

// Encode once under `type_id`; every execution returns a copy. A value without a JSON form
// (a text field that is not UTF-8) gives the "{}" placeholder under the type id, which no
// decoder accepts, so invoking it changes nothing.
ActionSpec spec_from_encoded(std::string name, std::string label,
                             orvu_actions::action::EncodedAction encoded);
ActionSpec spec_from_action(std::string name, std::string label, std::string_view type_id,
                            const PlenkoAction &action);
ActionSpec spec_from_operation(std::string name, std::string label, std::string_view type_id,
                               const PlenkoOperation &operation);

// A workbook action under "plenko.action", marked as a typed action spec.
ActionSpec action_spec(std::string name, std::string label, const PlenkoAction &action);
// The same for an action of a resource; the name "delete" also marks it destructive.
ActionSpec resource_action_spec(std::string name, std::string label, const PlenkoAction &action);
// An operation under "plenko.operation" with its class (1 document or files, 2 view only).
ActionSpec operation_spec(std::string name, std::string label, std::uint8_t operation_class,
                          const PlenkoOperation &operation);

// ---- interchange specs ----

enum class InterchangeKind : std::uint8_t {
    ImportCsv,
    ImportXlsx,
    ImportOds,
    ExportCsv,
    ExportXlsx,
    ExportOds
};

inline constexpr std::string_view PATH_PARAM = "path";
inline constexpr std::string_view PATH_PARAM_LABEL = "Direct spreadsheet path";
inline constexpr std::string_view PATH_HINT = "path (omit to use the system file picker)";

// The optional "path" parameter of the interchange specs.
std::vector<orvu_actions::params::ParamSpec> interchange_params();

// The operation of the kind with the "path" argument: absent or blank means no path (the file
// picker asks), anything else is used as given, untrimmed.
PlenkoOperation interchange_op_from_args(InterchangeKind kind, const orvu_actions::params::ActionArgs &args);
// That operation encoded under "plenko.operation".
orvu_actions::action::EncodedAction enforced_interchange_op(InterchangeKind kind,
                                                            const orvu_actions::params::ActionArgs &args);

// An interchange spec: runs through the operation lifecycle and reports an outcome.
ActionSpec path_operation_spec(std::string name, std::string label, std::uint8_t operation_class,
                               InterchangeKind kind, std::vector<orvu_actions::params::ParamSpec> params,
                               std::string hint);

// ---- argument-driven specs ----

// The argument "value" as text, empty when absent.
std::string text_arg_adapter(const orvu_actions::params::ActionArgs &args);

// Where the spec's text puts its labels: name, label, the parameter's label and the input hint.
struct ArgumentLabels {
    std::string name;
    std::string label;
    std::string param_label;
    std::string hint;
};

// AddSheet named by the trimmed text, or "Sheet{sheet_count + 1}" when blank; a fresh identity
// on every run.
ActionSpec new_sheet_spec(ArgumentLabels labels, std::uint64_t sheet_count);
// RenameSheet to the trimmed text.
ActionSpec rename_sheet_spec(ArgumentLabels labels, Index sheet, std::string sheet_id);
// InsertRow above the 1-based row number the text names (n -> at n - 1). Text that is not a row
// number from 1 ("x", "-3", "0", "4294967296") gives a position past the grid, which validation
// refuses, rather than inserting somewhere the user did not ask for.
ActionSpec insert_row_spec(ArgumentLabels labels, Index sheet, std::string sheet_id);
// InsertColumn left of the column the letters name; anything else is refused the same way.
ActionSpec insert_column_spec(ArgumentLabels labels, Index sheet, std::string sheet_id);
// PutChart from "title | type | source range" (parse_chart_editor_input).
ActionSpec edit_chart_spec(ArgumentLabels labels, Index sheet, std::string sheet_id, std::string chart_id);
// EditComment with the trimmed text as body.
ActionSpec edit_comment_spec(ArgumentLabels labels, Index sheet, std::string sheet_id,
                             std::string comment_id);
// ReplyComment by "You" with the trimmed text as body and a fresh reply identity.
ActionSpec reply_comment_spec(ArgumentLabels labels, Index sheet, std::string sheet_id,
                              std::string comment_id);

// The actions the argument-driven specs build from their text (also used directly by tests and
// the chart editor).
PlenkoAction new_sheet_from_text(std::string_view text, std::uint64_t sheet_count);
PlenkoAction insert_row_from_text(std::string_view text, Index sheet, std::string_view sheet_id);
PlenkoAction insert_column_from_text(std::string_view text, Index sheet, std::string_view sheet_id);

// An operation spec whose text argument becomes the operation: `build` gets the type id and the
// text (untrimmed) and returns the encoded operation.
using TextOperationBuilder =
    std::function<orvu_actions::action::EncodedAction(std::string_view type_id, std::string_view text)>;
ActionSpec text_operation_spec(ArgumentLabels labels, std::uint8_t operation_class, std::string type_id,
                               TextOperationBuilder build);

// GoToCell with the reference as given, encoded under "plenko.operation" and delivered under
// `type_id`.
orvu_actions::action::EncodedAction encode_go_to_cell(std::string_view type_id, std::string_view text);

// ---- the chart editor ----

// "{title} | {kind} | {A1}:{A1}", e.g. "Sales | column | B2:D9".
std::string chart_description(std::string_view title, std::string_view kind, std::uint32_t c0,
                              std::uint32_t r0, std::uint32_t c1, std::uint32_t r1);

// PutChart from "title | type | source range": three "|"-separated parts, each trimmed; a type of
// "column" or "line" in any letter case; a range of one A1 reference or two joined by ":",
// normalised to its smaller and larger corners. Invalid text gives a PutChart with kind
// "invalid" (and corners 1,1 to 0,0) that validation refuses.
PlenkoAction parse_chart_editor_input(Index sheet, std::string_view sheet_id, std::string_view chart_id,
                                      std::string_view text);

} // namespace plenko::actions
