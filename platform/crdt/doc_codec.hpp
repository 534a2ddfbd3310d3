#pragma once
// Document chunks: the whole document as columns of changes and ops. Internal to the crdt library.

#include <expected>
#include <span>

#include "platform/crdt/chunk.hpp"
#include "platform/crdt/doc_state.hpp"

namespace crdt::detail {

// The body of one document chunk holding every applied change and op of the state.
Bytes encode_document_body(const DocState& state);

// Rebuilds a state from a document chunk body: the op set, and every change (re-encoded and hashed
// so that its hash matches the one other peers know). The rebuilt heads must equal the stored heads.
// The state must be fresh (no changes); its actor table may already hold actors.
std::expected<void, Error> decode_document_body(std::span<const std::uint8_t> body, Budget& budget, DocState& state);

}  // namespace crdt::detail
