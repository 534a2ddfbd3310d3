#include <gtest/gtest.h>

#include <string_view>

#include "platform/orvu_ui/display.hpp"
#include "platform/orvu_ui/launch.hpp"
#include "platform/orvu_ui/sdl_input.hpp"

using namespace orvu_ui;
using launch::parse_command_line;

namespace {
std::vector<std::string> v(std::initializer_list<const char *> xs) {
    return {xs.begin(), xs.end()};
}
} // namespace

TEST(CommandLine, ScreenshotRequests) {
    auto none = parse_command_line(v({}));
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->shot.has_value());

    auto full = parse_command_line(v({"--shot", "out/a.png", "--scene", "charts", "--size", "640x400"}));
    ASSERT_TRUE(full);
    ASSERT_TRUE(full->shot);
    EXPECT_EQ(full->shot->output, std::filesystem::path("out/a.png"));
    EXPECT_EQ(full->shot->scene, std::optional<std::string>("charts"));
    EXPECT_EQ(full->shot->size, (std::optional<std::pair<std::uint32_t, std::uint32_t>>{{640u, 400u}}));

    auto eq = parse_command_line(v({"--shot=x.png", "--size=1x1"}));
    ASSERT_TRUE(eq);
    EXPECT_EQ(eq->shot->output, std::filesystem::path("x.png"));
    EXPECT_FALSE(eq->shot->scene.has_value());

    // A scene without a path is still a request (that renders nothing).
    auto scene_only = parse_command_line(v({"--scene", "File"}));
    ASSERT_TRUE(scene_only && scene_only->shot);
    EXPECT_FALSE(scene_only->shot->output.has_value());
}

TEST(CommandLine, Refusals) {
    for (auto args : {v({"--bogus"}), v({"file.plk"}), v({"--shot"}), v({"--shot", ""}), v({"--size", "640"}),
                      v({"--size", "0x10"}), v({"--size", "+5x5"}), v({"--size", "99999x10"}),
                      v({"--size", "16384x16384"}), v({"--size", "10x10x"}), v({"--scene"})}) {
        EXPECT_FALSE(parse_command_line(args)) << args.front();
    }
}

TEST(Launch, ShotModeCallsRenderShotAndReportsFailures) {
    launch::LaunchDescriptor d;
    std::optional<launch::ShotRequest> seen;
    d.render_shot = [&](const launch::ShotRequest &r) {
        seen = r;
        return r.scene == std::optional<std::string>("bad")
                   ? launch::ShotOutcome::failure("Plenko screenshot failed: x")
                   : launch::ShotOutcome::success();
    };
    d.create_app = [] { return std::unique_ptr<widget::Widget>(); };
    EXPECT_EQ(launch::run(d, v({"--shot", "a.png", "--scene", "ok"})), 0);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->scene, std::optional<std::string>("ok"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(launch::run(d, v({"--shot", "a.png", "--scene", "bad"})), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Plenko screenshot failed: x\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(launch::run(d, v({"--what"})), 2);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("unknown argument"), std::string::npos);
    // A predicate that says no ends the launch before any window.
    d.launch_predicate = [] { return false; };
    EXPECT_EQ(launch::run(d, v({})), 0);
    EXPECT_EQ(launch::shot_theme({}).text_scale, 1.0f);
}

TEST(SdlInput, KeysTextWheelAndButtons) {
    std::vector<SDL_Event> batch;
    SDL_Event down{};
    down.type = SDL_KEYDOWN;
    down.key.state = SDL_PRESSED;
    down.key.keysym.sym = SDLK_c;
    down.key.keysym.mod = KMOD_LCTRL;
    batch.push_back(down);
    SDL_Event shift_a{};
    shift_a.type = SDL_KEYDOWN;
    shift_a.key.state = SDL_PRESSED;
    shift_a.key.keysym.sym = SDLK_a;
    shift_a.key.keysym.mod = KMOD_LSHIFT;
    batch.push_back(shift_a);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::snprintf(text.text.text, sizeof text.text.text, "A");
    batch.push_back(text);
    SDL_Event ime{};
    ime.type = SDL_TEXTINPUT;
    std::snprintf(ime.text.text, sizeof ime.text.text, "\xE2\x82\xAC");
    batch.push_back(ime);
    SDL_Event enter{};
    enter.type = SDL_KEYUP;
    enter.key.state = SDL_RELEASED;
    enter.key.keysym.sym = SDLK_RETURN;
    batch.push_back(enter);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.preciseY = -1.0f; // towards the user
    batch.push_back(wheel);
    SDL_Event press{};
    press.type = SDL_MOUSEBUTTONDOWN;
    press.button.button = SDL_BUTTON_LEFT;
    press.button.x = 10;
    press.button.y = 20;
    batch.push_back(press);

    const auto out = sdl_input::convert(batch, 2.0);
    ASSERT_EQ(out.size(), 7u);
    const auto &ctrl_c = std::get<event::Key>(out[0].event);
    EXPECT_EQ(*ctrl_c.character_text(), "c");
    EXPECT_FALSE(ctrl_c.text.has_value());
    EXPECT_TRUE(out[0].modifiers.control);
    EXPECT_TRUE(out[0].modifiers.command());
    const auto &a = std::get<event::Key>(out[1].event);
    EXPECT_EQ(*a.character_text(), "A");
    EXPECT_EQ(a.text, std::optional<std::string>("A"));
    EXPECT_EQ(std::get<event::Key>(out[2].event).text, std::optional<std::string>("\xE2\x82\xAC"));
    const auto &rel = std::get<event::Key>(out[3].event);
    EXPECT_TRUE(rel.is(event::NamedKey::Enter));
    EXPECT_FALSE(rel.pressed);
    const auto &wl = std::get<event::LineDelta>(std::get<event::Wheel>(out[4].event).delta);
    EXPECT_FLOAT_EQ(wl.y, -1.0f); // a wheel turned towards the user scrolls down
    const auto &move = std::get<event::PointerMove>(out[5].event);
    EXPECT_DOUBLE_EQ(move.x, 20.0); // physical pixels
    EXPECT_DOUBLE_EQ(move.y, 40.0);
    EXPECT_TRUE(std::get<event::Button>(out[6].event).pressed);
}

// A press with Control or Super held types nothing, even where the layout gives it a text
// (Control+1 gives "1"); its text event goes with it, never typed on its own. AltGr (right Alt or
// Mode) still types.
TEST(SdlInput, ShortcutPressesTypeNothing) {
    struct Case {
        const char *name;
        SDL_Keycode sym;
        Uint16 mod;
        const char *text;
        std::optional<std::string> typed;
    } cases[] = {
        {"Control+1", SDLK_1, KMOD_LCTRL, "1", std::nullopt},
        {"Control+Shift+semicolon", SDLK_SEMICOLON, KMOD_RCTRL | KMOD_LSHIFT, ":", std::nullopt},
        {"Super+s", SDLK_s, KMOD_LGUI, "s", std::nullopt},
        {"AltGr+q", SDLK_q, KMOD_RALT, "@", "@"},
        {"Mode+q", SDLK_q, KMOD_MODE, "@", "@"},
        {"Alt+s", SDLK_s, KMOD_LALT, "s", "s"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SDL_Event> batch(2);
        batch[0].type = SDL_KEYDOWN;
        batch[0].key.state = SDL_PRESSED;
        batch[0].key.keysym.sym = c.sym;
        batch[0].key.keysym.mod = c.mod;
        batch[1].type = SDL_TEXTINPUT;
        std::snprintf(batch[1].text.text, sizeof batch[1].text.text, "%s", c.text);
        const auto out = sdl_input::convert(batch, 1.0);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(std::get<event::Key>(out[0].event).text, c.typed);
    }
}

namespace {

// SDL events written compactly: {"down", keycode} a key press, {"up", keycode} its release,
// {"'text", 0} a text event, {"~text", 0} an input method's uncommitted composition.
std::vector<SDL_Event> sdl_events(std::initializer_list<std::pair<const char *, SDL_Keycode>> items) {
    std::vector<SDL_Event> out;
    for (const auto &[what, sym] : items) {
        SDL_Event e{};
        const std::string_view w = what;
        if (w == "down" || w == "up") {
            e.type = w == "down" ? SDL_KEYDOWN : SDL_KEYUP;
            e.key.state = w == "down" ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.sym = sym;
        } else if (w.starts_with('~')) {
            e.type = SDL_TEXTEDITING;
            std::snprintf(e.edit.text, sizeof e.edit.text, "%s", what + 1);
        } else {
            e.type = SDL_TEXTINPUT;
            std::snprintf(e.text.text, sizeof e.text.text, "%s", what + 1);
        }
        out.push_back(e);
    }
    return out;
}

// The converted key presses as "key=text" ("key" alone when the press typed nothing).
std::vector<std::string> presses(const std::vector<SDL_Event> &batch) {
    std::vector<std::string> out;
    for (const auto &c : sdl_input::convert(batch, 1.0)) {
        const auto &k = std::get<event::Key>(c.event);
        if (!k.pressed) continue;
        std::string s = k.character_text()
                            ? *k.character_text()
                            : std::string(event::named_key_name(std::get<event::NamedKey>(k.key)));
        if (k.text) s += "=" + *k.text;
        EXPECT_FALSE(c.modifiers.command()) << s;
        out.push_back(s);
    }
    return out;
}

} // namespace

// What a press types is the text event SDL sends for it, as the layout and input method composed
// it; a press without one (a dead key) types nothing, and a composition's text is typed once. The
// sequences are those SDL 2 gives on X11 with the US International layout (its dead keys composed
// by the X input method), and those of an input method that commits after the key's release.
TEST(SdlInput, KeysTypeWhatTheLayoutComposed) {
    const SDL_Keycode dead = SDLK_SCANCODE_MASK; // SDL has no keycode for a dead key
    struct Case {
        const char *name;
        std::vector<SDL_Event> batch;
        std::vector<std::string> presses;
    } cases[] = {
        {"dead acute, space: the space types the apostrophe",
         sdl_events({{"down", SDLK_n},
                     {"'n", 0},
                     {"up", SDLK_n},
                     {"down", dead},
                     {"up", dead},
                     {"down", SDLK_SPACE},
                     {"''", 0},
                     {"up", SDLK_SPACE},
                     {"down", SDLK_t},
                     {"'t", 0}}),
         {"n=n", "Other", "Space='", "t=t"}},
        {"dead acute, e",
         sdl_events({{"down", dead}, {"down", SDLK_e}, {"'\xC3\xA9", 0}, {"up", SDLK_e}}),
         {"Other", "e=\xC3\xA9"}},
        {"dead acute twice",
         sdl_events({{"down", dead}, {"down", dead}, {"'\xC2\xB4", 0}}),
         {"Other", "Other=\xC2\xB4"}},
        {"a composition whose keys SDL never saw", sdl_events({{"'\xC2\xB4", 0}}), {"\xC2\xB4=\xC2\xB4"}},
        {"a plain space", sdl_events({{"down", SDLK_SPACE}, {"' ", 0}}), {"Space= "}},
        {"an input method's commit after the release is typed once",
         sdl_events({{"down", dead},
                     {"up", dead},
                     {"down", SDLK_e},
                     {"~\xC3\xA9", 0},
                     {"up", SDLK_e},
                     {"'\xC3\xA9", 0}}),
         {"Other", "e", "\xC3\xA9=\xC3\xA9"}},
        {"a commit right after Return is text of its own, not Return's",
         sdl_events({{"down", SDLK_a}, {"down", SDLK_RETURN}, {"'a", 0}}),
         {"a", "Enter", "a=a"}},
        {"nor BackSpace's", sdl_events({{"down", SDLK_BACKSPACE}, {"'x", 0}}), {"Backspace", "x=x"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(presses(c.batch), c.presses);
    }

    // Text that comes with no key is text, never a shortcut, whatever modifiers are held.
    SDL_Event alone{};
    alone.type = SDL_TEXTINPUT;
    std::snprintf(alone.text.text, sizeof alone.text.text, "v");
    for (const auto &c : sdl_input::convert({alone}, 1.0))
        EXPECT_FALSE(c.modifiers.command());
}

TEST(Launch, DisplayNameAndMissingDisplay) {
    EXPECT_EQ(launch::app_display_name("org.orvu.Plenko"), "Plenko");
    EXPECT_EQ(launch::app_display_name("Plenko"), "Plenko");
    EXPECT_EQ(launch::app_display_name(""), "orvu");
    using display::missing_display;
    const auto none = std::nullopt;
    EXPECT_EQ(missing_display(none, none, none), "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)");
    EXPECT_EQ(missing_display("", "", ""), "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)");
    EXPECT_EQ(missing_display(":0", none, none), std::nullopt);
    EXPECT_EQ(missing_display(none, "wayland-0", none), std::nullopt);
    // A driver the user chose deliberately is theirs to judge.
    EXPECT_EQ(missing_display(none, none, "offscreen"), std::nullopt);
}
