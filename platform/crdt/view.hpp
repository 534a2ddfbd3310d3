#pragma once
// A read-only view of a document as it was at some heads: the reference library's view at heads.
// It reads the document's own op set through a clock, so making one copies nothing; it stays
// valid, and keeps showing the same state, while the document goes on taking writes and merges,
// until the document is destroyed.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/crdt/error.hpp"
#include "platform/crdt/ids.hpp"
#include "platform/crdt/value.hpp"

namespace crdt {

namespace detail {
struct DocState;
struct Clock;
struct Object;
} // namespace detail

// A list element is named like an object: by the id of the op that inserted it.
using ElemId = ObjId;

class View {
public:
    View(const detail::DocState &state, detail::Clock clock);
    View(View &&) noexcept;
    View &operator=(View &&) noexcept;
    ~View();

    // The reads of Document, answered as of the view's heads. An object that was not reachable
    // from the root then (made after them, or already deleted or overwritten, itself or an object
    // that held it) is NoSuchObject.
    Result<std::optional<Value>> get(const ObjId &obj, std::string_view key) const;
    Result<std::optional<Value>> get(const ObjId &obj, std::size_t index) const;
    // The same read in several views of one document: for each view, what its get(obj, key)
    // answers, with the key looked up once for the views that hold obj as the same object.
    static std::vector<Result<std::optional<Value>>> get(std::span<const View *const> views, const ObjId &obj,
                                                         std::string_view key);
    Result<std::vector<Value>> get_all(const ObjId &obj, std::string_view key) const;
    Result<std::vector<Value>> get_all(const ObjId &obj, std::size_t index) const;
    Result<std::vector<std::string>> keys(const ObjId &obj) const;
    Result<std::size_t> length(const ObjId &obj) const;
    Result<ObjType> object_type(const ObjId &obj) const;
    Result<std::string> text(const ObjId &obj) const;
    // The visible elements of a list or text in order, each with its winning value.
    Result<std::vector<std::pair<ElemId, Value>>> elements(const ObjId &obj) const;

    // Where an object was made: its parent and, in a map, the key, in a list or text, the element.
    // The place is fixed when the object is made; whether it is still there is another question,
    // which object_type and the reads answer. None for the root or an object this document lacks.
    struct Place {
        ObjId parent;
        std::optional<std::string> key;
        ElemId elem;
    };
    std::optional<Place> place(const ObjId &obj) const;

    // Where a map was made, when in every one of the views (of one document) a walk down from the
    // root by winning values reaches it: it won at its place, and so did every object above it.
    // None for the root, one not a map, or one that was not reached so in one of the views (not
    // reachable, or a concurrent value that lost at its place or under one that lost at its own).
    static std::optional<Place> place_everywhere(std::span<const View *const> views, const ObjId &obj);

    struct Reachable;

private:
    // Whether an object of the views' document was reachable from the root in every one of them.
    static bool reachable_all(std::span<const View *const> views, const detail::Object &obj);

    const detail::DocState *state_;
    std::unique_ptr<detail::Clock> clock_;
    // What this view found reachable so far: a cache that reads fill, invisible to callers.
    std::unique_ptr<Reachable> reachable_;
};

} // namespace crdt
