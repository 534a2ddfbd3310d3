#pragma once
// Errors of the CRDT library: a code to branch on and a lower-case display text for people.

#include <expected>
#include <string>
#include <utility>

namespace crdt {

class Error {
public:
    enum class Code {
        NoSuchObject,      // the object id names no object of this document
        WrongObjectType,   // a map operation on a list or the other way round
        IndexOutOfBounds,  // a list index beyond the list's length
        InvalidActor,      // an empty or otherwise unusable actor id
        InvalidValue,      // a value that cannot be written (e.g. an unknown scalar type)
        Decode,            // bytes that are not a valid document or change
        Unsupported,       // valid in the format but refused here (marks, counters >= 2^32, bundles)
        MismatchingHeads,  // a document chunk whose changes do not re-derive its stored heads
        MissingDeps,       // changes whose dependencies never arrived
        DuplicateSeq,      // two different changes claim the same actor and sequence number
    };

    Error(Code code, std::string message) : code_(code), message_(std::move(message)) {}

    Code code() const { return code_; }
    // Lower-case, no final stop, e.g. "index 7 is out of bounds for a list of length 3".
    const std::string& message() const { return message_; }

private:
    Code code_;
    std::string message_;
};

template <class T> using Result = std::expected<T, Error>;

}  // namespace crdt
