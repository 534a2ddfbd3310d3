# The workbook schema against the reference Automerge library: its documents read here, ours there.
add_test(NAME peer.doc_automerge
  COMMAND ${NODE} ${PEER_DIR}/doc_peer.js $<TARGET_FILE:plenko-dev>
  WORKING_DIRECTORY ${PEER_DIR})
