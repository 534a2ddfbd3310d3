#pragma once
// The window's accessibility tree offered to assistive technology over AT-SPI, through ATK and
// its AT-SPI bridge. One accessible object stands for each AccessNode; objects keep their identity
// across rebuilds so that screen readers' caches stay right, and only differences are announced.
//
// The worksheet manages its descendants: its rows and cells come and go silently as it scrolls,
// and the current cell is announced by focus and active-descendant events. While the command
// palette is open it is a dialog in the frame and holds the focus. Keys go to ATK's key-event
// listeners before the window sees them (see keys.hpp).
//
// Every ATK call happens on the interface thread, which also iterates GLib's default main context
// (main_context.hpp): the bridge's D-Bus connections live there, and nothing is answered until it
// is iterated.

#include <atk/atk.h>

#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/orvu_ui/a11y.hpp"
#include "platform/orvu_ui/atspi/keys.hpp"
#include "platform/orvu_ui/main_context.hpp"
#include "platform/orvu_ui/widget.hpp"

struct SDL_Window;
union SDL_Event;

namespace orvu_ui::atspi {

// How one node appears to assistive technology. `parent` is the node's parent (null for the root).
struct Presentation {
    AtkRole role = ATK_ROLE_FILLER;
    std::vector<AtkStateType> states;
    bool text = false;   // offers its value through the text interface
    bool action = false; // has an identity, so it can be activated
    bool cell = false;   // a table cell with a row and column
    bool table = false;  // a table with rows and columns
    bool list = false;   // a list that tells which of its items is selected
    friend bool operator==(const Presentation &, const Presentation &) = default;
};
Presentation present(const a11y::AccessNode &node, const a11y::AccessNode *parent);

// The accessible objects for one window: the application object, its frame, and below the frame
// one object per node of the widget's accessibility tree. Works without any bus.
class AccessibleTree {
  public:
    // `origin` gives the window's position on the screen.
    AccessibleTree(std::string app_name, std::function<std::pair<int, int>()> origin);
    ~AccessibleTree();
    AccessibleTree(const AccessibleTree &) = delete;
    AccessibleTree &operator=(const AccessibleTree &) = delete;

    AtkObject *application() const;
    // The object of the first node with this identity, or null.
    AtkObject *find(std::string_view identity) const;

    // Brings the objects up to the widget's tree (and the open command palette's dialog) and
    // announces what changed, the new focus last.
    void refresh(const widget::Widget &root, std::string_view title, double window_w, double window_h);
    // The window gained or lost the keyboard focus; on gaining it the focused object is announced
    // again, as the window's activation moved the reader away from it.
    void set_active(bool on);
    // Tells the window's activation and focus again if it is active (a reader that registered
    // after they were first told).
    void announce_active();
    // The object that has the focus, or null.
    AtkObject *focus() const;
    // Activates, through the widget's bound nodes, what assistive technology asked for since the
    // last call (as a press), and places the carets and selections it asked for; true when
    // anything was done.
    bool run_activations(widget::Widget &root, crdt::Document &doc);

  private:
    void tell_status(const a11y::StatusLine &status, AtkObject *notice);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The tree joined to the accessibility bus. Without a bus it is inert: no text, no work per frame
// or per key. Torn down, it leaves every object defunct and unlinked, and ATK's root empty.
class Bridge {
  public:
    // `app_id` is the reverse-domain id; its last part is the name assistive technology lists.
    // The bus's requests arrive through `context`, which the loop pumps.
    Bridge(SDL_Window *window, std::string_view app_id, main_context::MainContext &context);
    ~Bridge();
    Bridge(const Bridge &) = delete;
    Bridge &operator=(const Bridge &) = delete;

    bool active() const { return tree_ != nullptr; }
    // The frame's input with the keys a key-event listener consumed taken out (see KeyRouter).
    std::vector<SDL_Event> route_keys(std::vector<SDL_Event> batch);
    void window_event(const SDL_Event &event);
    // Runs the activations assistive technology asked for (its requests are answered as the loop
    // pumps the main context); true when any ran.
    bool serve(widget::Widget &root, crdt::Document &doc);
    // After a frame that redrew what the tree shows.
    void refresh(const widget::Widget &root, std::string_view title);

  private:
    SDL_Window *window_;
    main_context::MainContext &context_;
    std::unique_ptr<AccessibleTree> tree_;
    std::optional<keys::KeyRouter> keys_;
    std::int64_t started_us_ = 0;
    bool settled_ = false; // the activation was told again once the bus had settled
};

} // namespace orvu_ui::atspi
