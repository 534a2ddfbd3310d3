# Exported XLSX and ODS files recalculated by Gnumeric and read by openpyxl must show the
# values Plenko computes (Debian's python3-openpyxl is seen only by /usr/bin/python3).
find_program(SSCONVERT ssconvert REQUIRED)
add_test(NAME peer.interchange_gnumeric_openpyxl
  COMMAND /usr/bin/python3 ${PEER_DIR}/interchange_peers.py $<TARGET_FILE:plenko-dev>)
