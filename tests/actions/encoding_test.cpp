/*
 * Checks how typed actions and operations are wrapped for transport: each becomes an EncodedAction
 * that pairs the caller's type tag with the compact JSON text from the json module. A payload that
 * cannot be written as JSON gives an Encode error, or through encode_workbook_action the "{}"
 * placeholder under the "plenko.action" tag. Decoding an operation matches the tag exactly, so any
 * other tag, even one with a trailing space, is reported as NotAnOperation.
 */
#include "src/actions/encoding.hpp"

#include <gtest/gtest.h>

#include "src/actions/json.hpp"

namespace {

using namespace plenko::actions;
using orvu_actions::action::ActionError;
using orvu_actions::action::EncodedAction;

TEST(Encoding, ActionsAndOperationsTravelAsTheirJson) {
    auto encoded = encode_typed_action("plenko.action", DeleteRow{0, "s", 4});
    ASSERT_TRUE(encoded.has_value());
    EXPECT_EQ(*encoded,
              (EncodedAction{"plenko.action", R"({"DeleteRow":{"sheet":0,"sheet_id":"s","at":4}})"}));

    auto op = encode_typed_operation("plenko.operation", GoToCell{"B3"});
    ASSERT_TRUE(op.has_value());
    EXPECT_EQ(*op, (EncodedAction{"plenko.operation", R"({"GoToCell":{"reference":"B3"}})"}));

    EXPECT_EQ(encode_workbook_action(AddSheet{"N", "n"}).payload,
              R"({"AddSheet":{"name":"N","new_sheet_id":"n"}})");
}

TEST(Encoding, TextWithoutAJsonFormGivesEncodeOrThePlaceholder) {
    // A lone 0xC3 lead byte is not valid UTF-8, so the name has no JSON string form.
    PlenkoAction bad = AddSheet{"\xc3", "n"};
    auto encoded = encode_typed_action("plenko.action", bad);
    ASSERT_FALSE(encoded.has_value());
    EXPECT_TRUE(encoded.error().is<ActionError::Encode>());
    EXPECT_EQ(encode_workbook_action(bad), (EncodedAction{"plenko.action", "{}"}));
    // The reader refuses the placeholder itself, so it never decodes into an action.
    EXPECT_FALSE(deserialize_action("{}").has_value());
}

TEST(Encoding, DecodeOperation) {
    EXPECT_EQ(decode_operation({"plenko.action", R"("ToggleFormulaView")"}),
              DecodedOperation(NotAnOperation{}));
    EXPECT_EQ(decode_operation({"plenko.operation ", R"("ToggleFormulaView")"}),
              DecodedOperation(NotAnOperation{}));
    EXPECT_EQ(decode_operation({"plenko.operation", R"("ToggleFormulaView")"}),
              DecodedOperation(PlenkoOperation(ToggleFormulaView{})));
    EXPECT_EQ(decode_operation({"plenko.operation", "[]"}),
              DecodedOperation(std::string("invalid type: sequence, expected string or map")));
    // Only the tag is inspected here, so an empty payload is enough.
    EXPECT_TRUE(is_other_operation_type({"plenko.action", ""}));
    EXPECT_FALSE(is_other_operation_type({"plenko.operation", ""}));
}

} // namespace
