/*
 * Checks the specs that turn a user's text argument into an encoded workbook action or operation.
 * Each case builds a spec, runs execute, decodes the payload back and compares it with the
 * expected typed value. This round trip covers the encoding and the parsing of row numbers, column
 * letters, names, chart text and paths.
 */
#include "src/actions/action_specs.hpp"

#include <gtest/gtest.h>

#include "src/actions/encoding.hpp"
#include "src/actions/json.hpp"
#include "src/actions/uuid.hpp"

namespace {

using namespace plenko::actions;
using orvu_actions::action::EncodedAction;
using orvu_actions::params::ActionArgs;

// Runs a spec with an optional value argument and decodes the result as a workbook action. A wrong
// type id or an undecodable payload fails the check and yields a default action, so the comparison
// that follows fails too.
PlenkoAction run_action(const ActionSpec &spec, std::optional<std::string> value) {
    ActionArgs args;
    if (value) args.set("value", *value);
    EncodedAction encoded = spec.execute(args);
    EXPECT_EQ(encoded.type_id, "plenko.action");
    auto action = deserialize_action(encoded.payload);
    EXPECT_TRUE(action.has_value()) << encoded.payload;
    return action ? *action : PlenkoAction{};
}

// Does the same round trip for specs that yield operations under the plenko.operation type id.
PlenkoOperation run_operation(const ActionSpec &spec, const ActionArgs &args) {
    EncodedAction encoded = spec.execute(args);
    EXPECT_EQ(encoded.type_id, "plenko.operation");
    auto op = deserialize_operation(encoded.payload);
    EXPECT_TRUE(op.has_value()) << encoded.payload;
    return op ? *op : PlenkoOperation{};
}

// Builds argument labels with the given name and fixed label, parameter and hint texts.
ArgumentLabels labels(std::string name) {
    return {std::move(name), "Label", "Param", "hint…"};
}

// Row numbers are one-based and trimmed: "5" becomes index 4 and "1048575" becomes 1048574.
// Anything that is not a positive number fitting in 32 bits, a missing value included, maps to
// 4294967295, the largest std::uint32_t, and is left for validation to refuse.
TEST(ActionSpecs, InsertRowReadsOneBasedRowNumbers) {
    const ActionSpec spec = insert_row_spec(labels("insert-row"), 2, "s1");
    struct Case {
        std::optional<std::string> text;
        std::uint32_t at;
    } cases[] = {
        {"5", 4},
        {" 1 ", 0},
        {"1048575", 1048574},
        // Not a row number: a position validation refuses, never row 1.
        {"0", 4294967295u},
        {"x", 4294967295u},
        {"-3", 4294967295u},
        {"4294967296", 4294967295u},
        {"", 4294967295u},
        {std::nullopt, 4294967295u},
    };
    for (const Case &c : cases)
        EXPECT_EQ(run_action(spec, c.text), PlenkoAction(InsertRow{2, "s1", c.at}))
            << c.text.value_or("<absent>");
}

// Letters are case-insensitive base 26 with A as 1, trimmed, then made zero-based. AA is 26+1=27,
// giving 26; XFC is 24*676+6*26+3=16383, giving 16382. Digits, empty text or letters followed by a
// digit give the 4294967295 sentinel.
TEST(ActionSpecs, InsertColumnReadsLetters) {
    const ActionSpec spec = insert_column_spec(labels("insert-column"), 1, "s1");
    struct Case {
        const char *text;
        std::uint32_t at;
    } cases[] = {
        {"c", 2},           {"C", 2},          {" AA ", 26},        {"XFC", 16382},
        {"3", 4294967295u}, {"", 4294967295u}, {"A1", 4294967295u},
    };
    for (const Case &c : cases)
        EXPECT_EQ(run_action(spec, c.text), PlenkoAction(InsertColumn{1, "s1", c.at})) << c.text;
}

// With 3 passed to the spec, a blank name becomes Sheet4; other names and comment bodies are
// trimmed.
TEST(ActionSpecs, SheetNamesAndCommentTexts) {
    auto added = std::get<AddSheet>(run_action(new_sheet_spec(labels("new-sheet"), 3), "  "));
    EXPECT_EQ(added.name, "Sheet4");
    EXPECT_TRUE(is_uuid_text(added.new_sheet_id));
    auto named = std::get<AddSheet>(run_action(new_sheet_spec(labels("new-sheet"), 3), " Q3 "));
    EXPECT_EQ(named.name, "Q3");
    // Each run is a new sheet with its own identity.
    const ActionSpec spec = new_sheet_spec(labels("new-sheet"), 0);
    // The new sheet id is drawn at each execution, so two runs of one spec give different ids.
    EXPECT_NE(std::get<AddSheet>(run_action(spec, "a")).new_sheet_id,
              std::get<AddSheet>(run_action(spec, "a")).new_sheet_id);

    EXPECT_EQ(run_action(rename_sheet_spec(labels("rename"), 1, "s1"), " Budget "),
              PlenkoAction(RenameSheet{1, "s1", "Budget"}));
    // A missing rename value gives an empty name here rather than a failure; refusing it is left
    // to later validation.
    EXPECT_EQ(run_action(rename_sheet_spec(labels("rename"), 1, "s1"), std::nullopt),
              PlenkoAction(RenameSheet{1, "s1", ""}));
    EXPECT_EQ(run_action(edit_comment_spec(labels("edit"), 0, "s1", "k1"), " new body "),
              PlenkoAction(EditComment{0, "s1", "k1", "new body"}));
    auto reply =
        std::get<ReplyComment>(run_action(reply_comment_spec(labels("reply"), 0, "s1", "k1"), "  thanks "));
    EXPECT_EQ(reply.body, "thanks");
    // Replies carry the fixed author You and a fresh UUID.
    EXPECT_EQ(reply.author, "You");
    EXPECT_EQ(reply.comment_id, "k1");
    EXPECT_TRUE(is_uuid_text(reply.reply_id));
}

// Chart text is title | kind | range. The kind is lowercased and must be line or column. The
// range's corners are put in order, so D9:B2 gives zero-based columns 1 to 3 and rows 1 to 8, and
// dollar signs and lower case are accepted. Any other shape yields the invalid placeholder.
TEST(ActionSpecs, ChartEditorText) {
    const PutChart invalid{0, "s1", "c1", "", "invalid", 1, 1, 0, 0};
    struct Case {
        const char *text;
        PutChart expected;
    } cases[] = {
        {"Sales | Line | D9:B2", {0, "s1", "c1", "Sales", "line", 1, 1, 3, 8}},
        {"Sales | line | B2", {0, "s1", "c1", "Sales", "line", 1, 1, 1, 1}},
        {" | COLUMN | $A$1:b3 ", {0, "s1", "c1", "", "column", 0, 0, 1, 2}},
        {"Sales | bar | B2:D9", invalid},
        {"Sales | line", invalid},
        {"Sales | line | B2:D9 | x", invalid},
        {"Sales | line | B2:", invalid},
        {"Sales | line | 2B", invalid},
        {"", invalid},
    };
    for (const Case &c : cases)
        EXPECT_EQ(run_action(edit_chart_spec(labels("edit"), 0, "s1", "c1"), c.text),
                  PlenkoAction(c.expected))
            << c.text;
    // Formatting goes the other way and prints the range with letters and one-based rows.
    EXPECT_EQ(chart_description("Sales", "column", 1, 1, 3, 8), "Sales | column | B2:D9");
}

// A blank path becomes no path, while any other text is kept untrimmed, spaces included.
TEST(ActionSpecs, InterchangePaths) {
    const ActionSpec spec = path_operation_spec("export-csv", "Export CSV", 1, InterchangeKind::ExportCsv,
                                                interchange_params(), std::string(PATH_HINT));
    EXPECT_EQ(run_operation(spec, {}), PlenkoOperation(ExportCsv{std::nullopt}));
    EXPECT_EQ(run_operation(spec, ActionArgs{{"path", "  "}}), PlenkoOperation(ExportCsv{std::nullopt}));
    EXPECT_EQ(run_operation(spec, ActionArgs{{"path", " /tmp/a b.csv "}}),
              PlenkoOperation(ExportCsv{" /tmp/a b.csv "}));
    const ActionSpec import =
        path_operation_spec("import-ods", "Import", 1, InterchangeKind::ImportOds, interchange_params(), "h");
    EXPECT_EQ(run_operation(import, ActionArgs{{"path", "x.ods"}}), PlenkoOperation(ImportOds{"x.ods"}));
    // The path is optional, so the spec does not demand an argument; it also runs in lifecycle
    // mode.
    EXPECT_FALSE(spec.input().requires_argument);
    EXPECT_EQ(spec.input().params[0].label, "Direct spreadsheet path");
    EXPECT_EQ(spec.execution_mode(), orvu_actions::resource::Execution::Lifecycle);
}

// Unlike names, the cell reference is passed on untrimmed, and its parsing is left to the
// operation.
TEST(ActionSpecs, GoToCellKeepsTheTextAsGiven) {
    const ActionSpec spec =
        text_operation_spec(labels("go-to-cell"), 2, "plenko.operation", encode_go_to_cell);
    EXPECT_EQ(run_operation(spec, ActionArgs{{"value", " b12 "}}), PlenkoOperation(GoToCell{" b12 "}));
    EXPECT_EQ(spec.operation_class(), 2);
    EXPECT_TRUE(spec.input().requires_argument);
    // The encoder takes its type id from the caller.
    EXPECT_EQ(encode_go_to_cell("other.ns", "A1").type_id, "other.ns");
}

// Specs built around a fixed value encode it once, so repeated executes return equal payloads.
// Deleting a sheet is flagged destructive and resolving a comment is not. Operation specs are not
// typed actions.
TEST(ActionSpecs, FixedSpecsEncodeOnceAndFlagTheirKind) {
    const ActionSpec del = resource_action_spec("delete", "Delete sheet", DeleteSheet{1, "s1"});
    EXPECT_TRUE(del.is_destructive());
    EXPECT_TRUE(del.is_typed_action());
    EXPECT_FALSE(del.operation_class().has_value());
    EXPECT_EQ(del.effective_class(), 1);
    EXPECT_EQ(run_action(del, std::nullopt), PlenkoAction(DeleteSheet{1, "s1"}));
    EXPECT_EQ(del.execute(), del.execute());

    const ActionSpec toggle =
        resource_action_spec("toggle-resolved", "Resolve comment", SetCommentResolved{0, "s1", "k1", true});
    EXPECT_FALSE(toggle.is_destructive());

    const ActionSpec open = operation_spec("open", "Open sheet", 2, RevealSheet{"s1"});
    EXPECT_FALSE(open.is_typed_action());
    EXPECT_EQ(open.operation_class(), 2);
    EXPECT_EQ(run_operation(open, {}), PlenkoOperation(RevealSheet{"s1"}));

    // A value with no JSON form gives the placeholder, which decoding refuses.
    const ActionSpec bad = resource_action_spec("rename", "Rename", RenameSheet{0, "s1", "\xff"});
    // \xff is not valid UTF-8, so the name has no JSON string form, and both constructors fall
    // back to the {} placeholder.
    EXPECT_EQ(bad.execute(), (EncodedAction{"plenko.action", "{}"}));
    EXPECT_EQ(action_spec("x", "X", RenameSheet{0, "s1", "\xff"}).execute(),
              (EncodedAction{"plenko.action", "{}"}));
}

} // namespace
