#pragma once
// The window's accessibility tree offered to assistive technology over AT-SPI, through ATK and
// its AT-SPI bridge. One accessible object stands for each AccessNode; objects keep their identity
// across rebuilds so that screen readers' caches stay right, and only differences are announced.
//
// Every ATK call happens on the interface thread, which also iterates GLib's default main context:
// the bridge's D-Bus connections live there, and nothing is answered until it is iterated.

#include <atk/atk.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/orvu_ui/a11y.hpp"
#include "platform/orvu_ui/widget.hpp"

struct SDL_Window;
union SDL_Event;
struct _GSource;

namespace orvu_ui::atspi {

// How one node appears to assistive technology. `parent` is the node's parent (null for the root).
struct Presentation {
    AtkRole role = ATK_ROLE_FILLER;
    std::vector<AtkStateType> states;
    bool text = false;   // offers its value through the text interface
    bool action = false; // has an identity, so it can be activated
    bool cell = false;   // a table cell with a row and column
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

    // Brings the objects up to the widget's tree and announces what changed.
    void refresh(const widget::Widget &root, std::string_view title, double window_w, double window_h);
    // The window gained or lost the keyboard focus.
    void set_active(bool on);
    // Activates, through the widget's bound nodes, what assistive technology asked for since the
    // last call (as a press); true when anything was activated.
    bool run_activations(widget::Widget &root, crdt::Document &doc);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The tree joined to the accessibility bus. Without a bus it is inert: no text, no work per frame.
class Bridge {
  public:
    // `app_id` is the reverse-domain id; its last part is the name assistive technology lists.
    Bridge(SDL_Window *window, std::string_view app_id);
    ~Bridge();
    Bridge(const Bridge &) = delete;
    Bridge &operator=(const Bridge &) = delete;

    bool active() const { return tree_ != nullptr; }
    // Waits up to `ms` for input, as SDL_WaitEventTimeout does (an event taken goes to `event`).
    // While active it also wakes for assistive technology, whose every call is a round trip that
    // waits for the loop.
    bool wait(SDL_Event *event, int ms);
    void window_event(const SDL_Event &event);
    // Answers pending requests and runs the activations they asked for; true when any ran.
    bool serve(widget::Widget &root, crdt::Document &doc);
    // After a frame that redrew what the tree shows.
    void refresh(const widget::Widget &root, std::string_view title);

  private:
    SDL_Window *window_;
    std::unique_ptr<AccessibleTree> tree_;
    _GSource *input_ = nullptr; // wakes GLib's wait on input for the window (X11)
    std::uint64_t last_traffic_ms_ = 0;
};

} // namespace orvu_ui::atspi
