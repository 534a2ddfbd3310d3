# Documents written through the action layer (plenko-dev apply) against the reference Automerge library.
add_test(NAME peer.actions_automerge
  COMMAND ${NODE} ${PEER_DIR}/actions_peer.js $<TARGET_FILE:plenko-dev>
  WORKING_DIRECTORY ${PEER_DIR})
