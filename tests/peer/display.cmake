# Display texts and typed-input readings checked against Python's decimal and datetime modules
# (the Debian interpreter, which every machine that builds us has).
set(PLENKO_PYTHON /usr/bin/python3)
add_test(NAME peer.display_python
  COMMAND ${PLENKO_PYTHON} ${PEER_DIR}/display_oracle.py $<TARGET_FILE:plenko-dev>)
add_test(NAME peer.typed_python
  COMMAND ${PLENKO_PYTHON} ${PEER_DIR}/typed_oracle.py $<TARGET_FILE:plenko-dev>)
