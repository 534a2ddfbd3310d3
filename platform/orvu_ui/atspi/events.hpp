#pragma once
// What the tree tells assistive technology besides structure: text changes as the characters
// inserted and removed, caret moves, and the focus, which one object holds at a time.

#include <atk/atk.h>

#include <string>
#include <vector>

namespace orvu_ui::atspi::events {

// The object's text, caret or selection changed from `old_text`, `old_caret` and `old_anchor` to
// what it holds now: only the characters removed and inserted are announced, then the caret's new
// place, then a change of the selected range.
void text_changed(AtkObject *o, const std::string &old_text, int old_caret, int old_anchor);

// The objects whose nodes say they are focused, in tree order; `cell` for a table's cells.
struct Candidate {
    AtkObject *object;
    bool cell;
};
using FocusCandidates = std::vector<Candidate>;

// The one object with the focus. A text field or control that is focused wins over the current
// cell (while a cell is edited, the formula bar has the focus); the others lose their focused
// state. The table of a focused cell is focused too, and the cell is its active descendant. A new
// focus is announced after the old one's loss; a table newly entered (another sheet) is announced
// before its cell, so that its name is heard. Back in the table the focus last lay in (an edit
// committed, a jump made from the name box, the palette closed), only the cell is announced.
class Focus {
  public:
    Focus() = default;
    ~Focus() { clear(); }
    Focus(const Focus &) = delete;
    Focus &operator=(const Focus &) = delete;

    void update(const FocusCandidates &candidates);
    // Tells the focus again (the window was activated).
    void announce_again();
    AtkObject *current() const { return current_; }
    void clear();

  private:
    void announce(bool with_table);
    AtkObject *current_ = nullptr; // an owned reference
    AtkObject *table_ = nullptr;   // the focused cell's table (owned reference), else null
    AtkObject *home_ = nullptr;    // the table of the last focused cell (owned reference), else null
};

} // namespace orvu_ui::atspi::events
