# Date series of the fill handle checked against Python's datetime.
add_test(NAME peer.fill_python
  COMMAND /usr/bin/python3 ${PEER_DIR}/fill_oracle.py $<TARGET_FILE:plenko-dev>)
