/*
 * Checks the resource tree that offers actions: builders attach ActionSpecs and child resources,
 * flatten lists each action with its owning resource's id, kind and label, and find_resource and
 * find_action look entries up. ActionSpec settings are chained builders; derive_input,
 * enforce_operation_type, ActionArgs and ActionAddress's encode and decode are pinned by example.
 */
#include "platform/orvu_actions/resource.hpp"

#include <gtest/gtest.h>

namespace {

using orvu_actions::action::EncodedAction;
using orvu_actions::door::ActionAddress;
using orvu_actions::params::ActionArgs;
using orvu_actions::params::ParamSpec;
using namespace orvu_actions::resource;

ActionSpec echo_spec(std::string name) {
    return ActionSpec(name, "Echo " + name, [name](const ActionArgs &args) {
        return EncodedAction{"test", name + ":" + args.text("value").value_or("<none>")};
    });
}

TEST(Resource, FlattenIsTreeOrderWithTheOwningResource) {
    std::vector<Resource> roots;
    roots.push_back(
        new_static_resource("root", "k.root", "Root")
            .with_action(echo_spec("a"))
            .with_child(new_resource("c1", "k.child", "One")
                            .with_action(echo_spec("b"))
                            .with_child(new_resource("g", "k.leaf", "Leaf").with_action(echo_spec("c"))))
            .with_child(new_resource("c2", "k.child", "Two").with_action(echo_spec("d")))
            .with_action(echo_spec("e")));
    auto flat = flatten(roots);
    std::vector<std::string> seen;
    for (const auto &f : flat)
        seen.push_back(f.resource_id + "/" + f.name());
    // A resource lists its own actions first, in insertion order even when added after children,
    // then its children depth-first: root gives a and e before c1's b, g's c and c2's d.
    EXPECT_EQ(seen, (std::vector<std::string>{"root/a", "root/e", "c1/b", "g/c", "c2/d"}));
    EXPECT_EQ(flat[3].resource_kind, "k.leaf");
    EXPECT_EQ(flat[3].resource_label, "Leaf");
    EXPECT_EQ(flat[3].address(), (ActionAddress{"g", "c"}));
    EXPECT_EQ(flat[3].spec.execute(ActionArgs{{"value", "x"}}).payload, "c:x");

    ASSERT_NE(find_resource(roots, "g"), nullptr);
    EXPECT_NE(find_resource(roots, "g")->find_action("c"), nullptr);
    // find_action looks only at that resource, not at its ancestors.
    EXPECT_EQ(find_resource(roots, "g")->find_action("a"), nullptr);
    EXPECT_EQ(find_resource(roots, "nope"), nullptr);
}

// The chain is 100001 resources deep with one action at the leaf, so flatten must walk
// iteratively.
TEST(Resource, DeepTreesFlattenWithoutRecursion) {
    Resource leaf = new_resource("r100000", "k", "deep").with_action(echo_spec("x"));
    for (int i = 99999; i >= 0; --i)
        leaf = new_resource("r" + std::to_string(i), "k", "").with_child(std::move(leaf));
    std::vector<Resource> roots;
    roots.push_back(std::move(leaf));
    auto flat = flatten(roots);
    ASSERT_EQ(flat.size(), 1u);
    EXPECT_EQ(flat[0].resource_id, "r100000");
    // Releasing the chain recurses in the destructor; unwind it by hand to keep the stack small.
    std::vector<Resource> chain;
    chain.push_back(std::move(roots[0]));
    // Each child is moved out and its parent's list cleared, so every Resource is destroyed with
    // no children and the vector releases them one by one.
    while (!chain.back().children.empty()) {
        Resource next = std::move(chain.back().children[0]);
        chain.back().children.clear();
        chain.push_back(std::move(next));
    }
}

TEST(Resource, SpecSettingsAndSharedExecution) {
    int runs = 0;
    // destructive() with no argument sets the flag; with no operation class set, effective_class
    // falls back to DOCUMENT_OPERATION.
    ActionSpec spec = ActionSpec("delete", "Delete it", [&runs](const ActionArgs &) {
                          ++runs;
                          return EncodedAction{"t", "{}"};
                      }).destructive();
    EXPECT_TRUE(spec.is_destructive());
    EXPECT_FALSE(spec.operation_class().has_value());
    EXPECT_EQ(spec.effective_class(), DOCUMENT_OPERATION);
    EXPECT_FALSE(spec.is_typed_action());
    // The lambda captures runs by reference, so running the spec or its copy both count.
    ActionSpec copy = spec;
    copy.execute();
    spec.execute();
    EXPECT_EQ(runs, 2);

    // The builders chain on a moved value; destructive(false) clears the flag.
    ActionSpec op = std::move(copy)
                        .destructive(false)
                        .with_operation_class(VIEW_OPERATION)
                        .execution(Execution::Lifecycle)
                        .returns(Returns::Outcome)
                        .typed_action();
    EXPECT_FALSE(op.is_destructive());
    EXPECT_EQ(op.operation_class(), VIEW_OPERATION);
    EXPECT_EQ(op.execution_mode(), Execution::Lifecycle);
    EXPECT_EQ(op.returns_kind(), Returns::Outcome);
    EXPECT_TRUE(op.is_typed_action());
}

TEST(Resource, DerivedInputAndEnforcedType) {
    // requires_argument holds only when some parameter is required, and an empty list requires
    // none; the hint passes through.
    auto optional = derive_input({ParamSpec{"path", "Direct spreadsheet path", false}}, "hint");
    EXPECT_FALSE(optional.requires_argument);
    EXPECT_EQ(optional.hint, "hint");
    auto required = derive_input({ParamSpec{"value", "Name", true}}, std::nullopt);
    EXPECT_TRUE(required.requires_argument);
    EXPECT_FALSE(derive_input({}, std::nullopt).requires_argument);

    // Only the type is replaced; the payload is kept.
    EXPECT_EQ(enforce_operation_type(EncodedAction{"other", "{\"a\":1}"}, "plenko.operation"),
              (EncodedAction{"plenko.operation", "{\"a\":1}"}));
}

TEST(ActionArgs, TextIsAsGivenOrAbsent) {
    // text returns the value as given, untrimmed, and an empty value is still present.
    ActionArgs args{{"value", "  x "}};
    EXPECT_EQ(args.text("value"), "  x ");
    EXPECT_EQ(args.text("path"), std::nullopt);
    args.set("value", "");
    EXPECT_EQ(args.text("value"), "");
}

TEST(ActionAddress, EncodeRoundTrips) {
    // Round-tripping ids and names that hold # and % means encode must escape them, since decode
    // accepts exactly one bare # and refuses a % followed by fewer than two characters.
    const ActionAddress cases[] = {
        {"plenko.cell:s1:27:0", "open"},
        {"plenko.sheet:abc", "open"},
        {"weird#id%25", "a#b"},
        {"", ""},
    };
    for (const auto &a : cases)
        EXPECT_EQ(ActionAddress::decode(a.encode()), a) << a.encode();
    EXPECT_EQ((ActionAddress{"plenko.sheet:s1", "open"}).encode(), "plenko.sheet:s1#open");
    EXPECT_EQ(ActionAddress::decode("no-hash"), std::nullopt);
    EXPECT_EQ(ActionAddress::decode("a#b#c"), std::nullopt);
    EXPECT_EQ(ActionAddress::decode("a%2#b"), std::nullopt);
    EXPECT_EQ(ActionAddress::decode("a%#b"), std::nullopt);
}

} // namespace
