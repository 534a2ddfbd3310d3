#pragma once
// A CRDT document in the Automerge binary format: nested maps and lists of scalars, edited by
// several writers (actors) whose changes merge without conflicts.
//
// Writes go into the pending change of this document's actor; commit() closes it, and heads(),
// save(), fork(), merge() and changes() commit it first (time 0, no message), so one user action
// can be one change. Every fallible call returns an error value; nothing throws.
//
// A Document is movable, not copyable (fork() makes an independent copy); it may be moved to
// another thread, but one document is used by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/crdt/diff.hpp"
#include "platform/crdt/error.hpp"
#include "platform/crdt/ids.hpp"
#include "platform/crdt/value.hpp"
#include "platform/crdt/view.hpp"

namespace crdt {

class Document {
public:
    // An empty document with a random 16-byte actor.
    Document();
    // An empty document with the given actor; an empty actor is refused.
    static Result<Document> with_actor(std::span<const std::uint8_t> actor);

    Document(Document&&) noexcept;
    Document& operator=(Document&&) noexcept;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    ~Document();

    const ActorId& actor_id() const;

    // ---- reads (they see the pending change too) ----
    // Errors: NoSuchObject; WrongObjectType for a key on a list or an index on a map.
    // The winning value at a key or index (largest op id among concurrent values); none when absent.
    Result<std::optional<Value>> get(const ObjId& obj, std::string_view key) const;
    Result<std::optional<Value>> get(const ObjId& obj, std::size_t index) const;
    // Every concurrent value, ascending by op id: the winner comes last. Empty when absent.
    Result<std::vector<Value>> get_all(const ObjId& obj, std::string_view key) const;
    Result<std::vector<Value>> get_all(const ObjId& obj, std::size_t index) const;
    // The keys of a map that hold a value, in bytewise order.
    Result<std::vector<std::string>> keys(const ObjId& obj) const;
    // Number of keys of a map, elements of a list, or characters of a text.
    Result<std::size_t> length(const ObjId& obj) const;
    Result<ObjType> object_type(const ObjId& obj) const;
    // The characters of a text object (or the string elements of a list) joined together.
    Result<std::string> text(const ObjId& obj) const;

    // ---- writes (into the pending change) ----
    Result<void> put(const ObjId& map, std::string_view key, Scalar value);
    // A new empty object at the key, replacing whatever was there.
    Result<ObjId> put_object(const ObjId& map, std::string_view key, ObjType type);
    // Inserts before the element now at index (index == length appends).
    Result<void> insert(const ObjId& list, std::size_t index, Scalar value);
    Result<ObjId> insert_object(const ObjId& list, std::size_t index, ObjType type);
    // Overwrites the element at index.
    Result<void> set(const ObjId& list, std::size_t index, Scalar value);
    Result<ObjId> set_object(const ObjId& list, std::size_t index, ObjType type);
    // Deleting an absent key does nothing; deleting beyond the list's length is IndexOutOfBounds.
    Result<void> delete_key(const ObjId& map, std::string_view key);
    Result<void> delete_at(const ObjId& list, std::size_t index);

    // ---- changes ----
    // Closes the pending change with a time in seconds and an optional message; none when there
    // was nothing to commit.
    std::optional<ChangeHash> commit(std::int64_t time = 0, std::optional<std::string> message = {});
    // Hashes of the changes no other change depends on, ascending. Equal heads = equal state.
    std::vector<ChangeHash> heads();
    // An independent copy with a new random actor (or the given one). Objects are shared until
    // either side changes one, so forking is cheap, and the copy may be used on another thread
    // while this document goes on being edited.
    Document fork();
    Result<Document> fork_with_actor(std::span<const std::uint8_t> actor);
    // Applies the changes of other that this document lacks. Changes whose dependencies are
    // missing wait in a queue until they arrive.
    Result<void> merge(Document& other);
    // Applies change chunks (plain or compressed) or whole saved documents, queueing as merge does.
    Result<void> apply_changes(std::span<const std::uint8_t> bytes);
    // Every applied change as an uncompressed change chunk, in application order.
    std::vector<Bytes> changes();

    // ---- history ----
    // The document as it was at the given heads (they and every change they depend on); MissingDeps
    // for a hash this document does not hold. The view reads this document's state, so it must not
    // outlive it; later writes and merges do not change what it shows.
    Result<View> view_at(std::span<const ChangeHash> heads) const;
    // The objects whose content differs between two sets of heads (either may be the earlier).
    Result<std::vector<ObjectDiff>> diff(std::span<const ChangeHash> before,
                                         std::span<const ChangeHash> after) const;

    // ---- files ----
    // The whole document as one document chunk.
    Bytes save();
    // A document chunk optionally followed by change chunks, or change chunks only; empty bytes
    // give an empty document. Never crashes; memory stays proportional to the input's size.
    static Result<Document> load(std::span<const std::uint8_t> bytes);

private:
    struct Impl;
    explicit Document(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace crdt
