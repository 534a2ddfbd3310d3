/*
 * Checks accessibility helpers: identity_node_id hashes an identity to the 64-bit id that with_id
 * also stores, builders set label, focus, children, value, set position and bounds, flatten and
 * find_by_identity walk the tree, and kernel_thread_name shortens thread names.
 */
#include <gtest/gtest.h>

#include "platform/orvu_ui/a11y.hpp"
#include "platform/orvu_ui/thread.hpp"

using orvu_ui::a11y::AccessNode;

TEST(AccessNode, IdentityIdIsFnv1aWithATrailingFF) {
    // Values computed independently (Python) over the bytes plus 0xFF.
    EXPECT_EQ(orvu_ui::a11y::identity_node_id("plenko.name-box"), 0x6ef0ef27b06e3716ull);
    EXPECT_EQ(orvu_ui::a11y::identity_node_id(""), 0xaf64724c8602eb6eull);
    // with_id keeps the string as identity and stores its hash as id.
    const AccessNode n = AccessNode(0x19).with_label("Name box").with_id("plenko.name-box");
    EXPECT_EQ(n.identity, std::optional<std::string>("plenko.name-box"));
    EXPECT_EQ(n.id, std::optional<std::uint64_t>(0x6ef0ef27b06e3716ull));
}

TEST(AccessNode, BuildersAndLookup) {
    AccessNode root = AccessNode(0x24).with_label("Spreadsheet").with_focusable(true).with_children({
        AccessNode(0x04).with_children({AccessNode(0x11).with_id("plenko.toolbar.file"),
                                        AccessNode(0x11).with_id("plenko.new-sheet")}),
        AccessNode(0x0b).with_numeric_id(~0ull).with_optional_value(std::nullopt),
        AccessNode(0x0c).with_optional_value("5").with_set_position(48, 3).with_bounds({0, 0, 10, 10}),
    });
    // flatten lists the root and every descendant in pre-order: root, group, the two buttons, then
    // the other two children, so index 2 is the first button.
    EXPECT_EQ(orvu_ui::a11y::flatten(root).size(), 6u);
    EXPECT_EQ(orvu_ui::a11y::flatten(root)[2]->identity, std::optional<std::string>("plenko.toolbar.file"));
    ASSERT_NE(orvu_ui::a11y::find_by_identity(root, "plenko.new-sheet"), nullptr);
    EXPECT_EQ(orvu_ui::a11y::find_by_identity(root, "plenko.missing"), nullptr);
    EXPECT_FALSE(root.children[1].value.has_value());
    EXPECT_EQ(root.children[2].position_in_set, std::optional<std::uint32_t>(3));
}

// Names keep at most 15 bytes and never split a UTF-8 sequence: the 14 letters plus the two-byte é
// make 16, so é is dropped whole.
TEST(Thread, KernelNamesAreCutToFifteenBytesOnABoundary) {
    EXPECT_EQ(orvu_ui::thread::kernel_thread_name("plenko-portal-import"), "plenko-portal-i");
    EXPECT_EQ(orvu_ui::thread::kernel_thread_name("short"), "short");
    EXPECT_EQ(orvu_ui::thread::kernel_thread_name("abcdefghijklmn\xC3\xA9"), "abcdefghijklmn");
}
