#include <gtest/gtest.h>

#include "platform/orvu_ui/text_edit.hpp"

using namespace orvu_ui::text_edit;

namespace {
// Runs one step on (text, core) and applies its edit.
struct Field {
    std::string text;
    EditCore core;
    void apply(const Edit &e) { apply_edit(text, core, e); }
};
} // namespace

TEST(EditCore, StepsByUnicodeScalarValues) {
    // a, é (2 bytes), € (3 bytes), 😀 (4 bytes), b
    Field f{"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"
            "b",
            {}};
    f.core.motion(f.text, kEnd, false);
    EXPECT_EQ(f.core.caret, 11u);
    const std::size_t expected[] = {10, 6, 3, 1, 0, 0};
    for (std::size_t want : expected) {
        f.core.motion(f.text, kLeft, false);
        EXPECT_EQ(f.core.caret, want);
        EXPECT_EQ(f.core.anchor, want);
    }
    const std::size_t forward[] = {1, 3, 6, 10, 11, 11};
    for (std::size_t want : forward) {
        f.core.motion(f.text, kRight, true);
        EXPECT_EQ(f.core.caret, want);
        EXPECT_EQ(f.core.anchor, 0u);
    }
    EXPECT_EQ(f.core.range(), (std::pair<std::size_t, std::size_t>{0, 11}));

    // Deleting backward from the end removes the emoji's four bytes at once, then the euro.
    f.core = {11, 11, 0};
    f.apply(f.core.delete_backward(f.text, 0));
    EXPECT_EQ(f.text, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    f.apply(f.core.delete_backward(f.text, 0));
    EXPECT_EQ(f.text, "a\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(f.core.caret, 6u);
    f.core = {1, 1, 0};
    f.apply(f.core.delete_forward(f.text, 0));
    EXPECT_EQ(f.text, "a\xE2\x82\xAC");
    EXPECT_EQ(f.core.caret, 1u);
}

TEST(EditCore, InsertReplacesTheSelectionAndLeavesTheCaretAfterIt) {
    Field f{"=SUM(B2:D2)", {}};
    f.core.anchor = 5;
    f.core.caret = 10; // "B2:D2" selected, caret at the moving end
    const Edit e = f.core.insert("A1");
    EXPECT_EQ(e, (Edit{"A1", 5, 5}));
    f.apply(e);
    EXPECT_EQ(f.text, "=SUM(A1)");
    EXPECT_EQ(f.core.caret, 7u);
    EXPECT_EQ(f.core.anchor, 7u);
    // A selection made right-to-left is replaced the same way.
    f.core.anchor = 7;
    f.core.caret = 5;
    f.apply(f.core.insert(""));
    EXPECT_EQ(f.text, "=SUM()");
}

TEST(EditCore, NothingToDeleteGivesAnEmptyEdit) {
    Field f{"abc", {}};
    EXPECT_TRUE(f.core.delete_backward(f.text, 0).is_empty());
    f.core.motion(f.text, kEnd, false);
    EXPECT_TRUE(f.core.delete_forward(f.text, 0).is_empty());
    f.core.anchor = 1; // a selection: both directions remove it
    const Edit e = f.core.delete_forward(f.text, 0);
    EXPECT_EQ(e, (Edit{"", 1, 2}));
    EXPECT_EQ(f.core.caret, 1u);
    Field g{"", {}};
    EXPECT_TRUE(g.core.delete_backward(g.text, 0).is_empty());
}

TEST(EditCore, CollapsesSelectionsAndClamps) {
    Field f{"hello", {}};
    f.core.anchor = 1;
    f.core.caret = 4;
    f.core.motion(f.text, kLeft, false);
    EXPECT_EQ(f.core.caret, 1u);
    EXPECT_EQ(f.core.anchor, 1u);
    f.core.anchor = 1;
    f.core.caret = 4;
    f.core.motion(f.text, kRight, false);
    EXPECT_EQ(f.core.caret, 4u);
    f.core.motion(f.text, kStart, true);
    EXPECT_EQ(f.core.caret, 0u);
    EXPECT_EQ(f.core.anchor, 4u);
    f.core.motion(f.text, 99, false); // unknown codes do nothing
    EXPECT_EQ(f.core.caret, 0u);

    EditCore c{50, 40, 0};
    c.clamp_to("hé"); // past the end
    EXPECT_EQ(c.anchor, 3u);
    EXPECT_EQ(c.caret, 3u);
    EditCore mid{2, 2, 0};
    mid.clamp_to("hé"); // inside é: back to its start
    EXPECT_EQ(mid.caret, 1u);
}

TEST(EditCore, WordMotionsAndDeletion) {
    Field f{"sum of cells", {}};
    f.core.motion(f.text, kEnd, false);
    f.core.motion(f.text, kWordLeft, false);
    EXPECT_EQ(f.core.caret, 7u);
    f.core.motion(f.text, kWordLeft, false);
    EXPECT_EQ(f.core.caret, 4u);
    f.core.motion(f.text, kWordRight, false);
    EXPECT_EQ(f.core.caret, 6u);
    f.apply(f.core.delete_backward(f.text, 1));
    EXPECT_EQ(f.text, "sum  cells");
}

// The caret steps over, and BackSpace and Delete take, whole user-perceived characters: emoji
// joined by zero-width joiners, skin tone modifiers, combining marks, flags (two of them side by
// side), keycaps. Word steps never stop inside one either.
TEST(EditCore, StepsAndDeletesWholeGraphemeClusters) {
    const std::vector<std::string> clusters = {
        "a",
        "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB",                             // 👩‍💻
        "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD",                                         // 👍🏽
        "e\xCC\x81",                                                                // e + acute
        "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7",                                         // 🇫🇷
        "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA",                                         // 🇩🇪
        "1\xEF\xB8\x8F\xE2\x83\xA3",                                                // 1️⃣
        "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", // 👨‍👩‍👧
        "\xE0\xA4\x95\xE0\xA5\x8D\xE0\xA4\xB7",                                     // क्ष (one cluster)
        "\xED\x95\x9C",                                                             // 한
        "z",
    };
    std::string text;
    std::vector<std::size_t> ends{0};
    for (const auto &c : clusters) {
        text += c;
        ends.push_back(text.size());
    }

    Field f{text, {}};
    for (std::size_t i = 1; i < ends.size(); ++i) {
        f.core.motion(f.text, kRight, false);
        EXPECT_EQ(f.core.caret, ends[i]) << "right, cluster " << i;
    }
    for (std::size_t i = ends.size() - 1; i-- > 0;) {
        f.core.motion(f.text, kLeft, true);
        EXPECT_EQ(f.core.caret, ends[i]) << "left, cluster " << i;
        EXPECT_EQ(f.core.anchor, text.size());
    }

    // BackSpace from the end takes one cluster at a time, leaving no part of it behind.
    f.core = {text.size(), text.size(), 0};
    for (std::size_t i = ends.size() - 1; i-- > 0;) {
        f.apply(f.core.delete_backward(f.text, 0));
        EXPECT_EQ(f.text, text.substr(0, ends[i])) << "backspace, cluster " << i;
    }
    // Delete from the start likewise.
    f.text = text;
    f.core = {};
    for (std::size_t i = 1; i < ends.size(); ++i) {
        f.apply(f.core.delete_forward(f.text, 0));
        EXPECT_EQ(f.text, text.substr(ends[i])) << "delete, cluster " << i;
    }

    // A caret the owner put inside a cluster steps out of it to the cluster's edges.
    const std::string coder = clusters[1];
    f.text = "a" + coder + "b";
    f.core = {5, 5, 0}; // after 👩
    f.core.motion(f.text, kLeft, false);
    EXPECT_EQ(f.core.caret, 1u);
    f.core = {5, 5, 0};
    f.core.motion(f.text, kRight, false);
    EXPECT_EQ(f.core.caret, 1 + coder.size());

    // A word is a run of characters: "ab👩‍💻" is one, whatever the joiner inside it.
    f.text = "ab" + coder + " cd";
    f.core = {};
    f.core.motion(f.text, kWordRight, false);
    EXPECT_EQ(f.core.caret, 2 + coder.size());
    f.core = {f.text.size(), f.text.size(), 0};
    f.apply(f.core.delete_backward(f.text, 1));
    f.apply(f.core.delete_backward(f.text, 1));
    EXPECT_EQ(f.text, "");
}
