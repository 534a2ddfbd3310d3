# The CRDT library against the reference Automerge library (Node): our files load there with the
# same heads and content, its files load here, merges agree, and views at earlier heads and
# diffs between heads agree.
foreach(mode ours-in-oracle oracle-in-ours merge history)
  add_test(NAME peer.crdt_${mode}
    COMMAND ${NODE} ${CMAKE_CURRENT_SOURCE_DIR}/crdt_peer.cjs $<TARGET_FILE:plenko-dev> ${mode}
    WORKING_DIRECTORY ${PEER_DIR})
endforeach()
