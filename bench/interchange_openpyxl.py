#!/usr/bin/python3
"""openpyxl side of the interchange benchmark (Debian's python3-openpyxl).

interchange_openpyxl.py read FILE RUNS | write FILE RUNS -> {"median_ms", "cells", "max_rss_kb"}
"""
import json
import resource
import sys
import time

import openpyxl

mode, path, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
times = []
cells = 0
for _ in range(runs):
    t0 = time.perf_counter()
    if mode == "read":
        wb = openpyxl.load_workbook(path)
        cells = sum(1 for ws in wb.worksheets for row in ws.iter_rows() for c in row if c.value is not None)
    else:
        wb = openpyxl.Workbook()
        ws = wb.active
        for r in range(4096):
            ws.append([("text %d-%d" % (r, c)) if c % 4 == 3 else r * 16 + c + 0.25 for c in range(16)])
        wb.save(path)
        cells = 4096 * 16
    times.append((time.perf_counter() - t0) * 1000)
times.sort()
print(json.dumps({"median_ms": times[len(times) // 2], "cells": cells,
                  "max_rss_kb": resource.getrusage(resource.RUSAGE_SELF).ru_maxrss}))
