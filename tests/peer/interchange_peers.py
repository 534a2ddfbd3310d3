#!/usr/bin/python3
"""Files exported by Plenko, read by programs we did not write.

Usage: interchange_peers.py PLENKO_DEV

Exports one workbook as CSV (Plenko's own evaluated values), XLSX and ODS; then
- Gnumeric (ssconvert --recalc) recalculates the XLSX and the ODS: every cell must show the
  value Plenko computed, so each exported formula means there what it means here;
- openpyxl reads the XLSX: the cached values are Plenko's, the formulas carry the prefixes
  Excel needs, and formatted cells carry the expected number-format codes.
"""
import csv
import json
import math
import os
import subprocess
import sys
import tempfile

import openpyxl

FORMULAS = [
    "=1/3", "=-2^2", "=2^3^2", "=(2^3)^2", "=(-2)^2", "=2^-1", "=-2^-2", "=2^50%", "=-5%", "=10-2-3",
    "=2*3+4/8", "=1+2=3", "=1<2", "=\"a\"&\"b\"=\"ab\"", "=A1*2+B1", "=SUM(A1:A3)", "=AVERAGE(A1:B3)",
    "=IF(A1>1,\"big\",\"small\")", "=IFS(A1>5,\"x\",A1>1,\"y\")", "=IFNA(1/0,7)", "=SWITCH(2,1,\"a\",2,\"b\")",
    "=XOR(TRUE,FALSE)", "=CONCAT(\"a\",\"b\",1)", "=TEXTJOIN(\"-\",TRUE,\"a\",\"b\")", "=FLOOR(2.7)",
    "=FLOOR(-2.5)", "=CEILING(2.1)", "=CEILING(-2.5)", "=ROUND(2.5)", "=ROUND(-2.5)", "=ROUND(1.2345,2)",
    "=ROUNDUP(1.21)", "=ROUNDDOWN(-1.9)", "=MOD(-7,3)", "=ABS(-3)+SQRT(16)", "=LOG(100)", "=LOG10(1000)",
    "=1/0", "=2^3^2^2", "=UPPER(\"abc\")&LEN(\"four\")", "=MAX(A1:A3)-MIN(A1:A3)", "=0.1+0.2", "=1e300*10",
    "=0.000000000015*2", "=-(1+2)*3", "=--1", "=TRUE", "=A2&\"\"",
]


def workbook():
    cells = [{"col": 0, "row": 0, "raw": "2"}, {"col": 0, "row": 1, "raw": "3.5"},
             {"col": 0, "row": 2, "raw": "0.1"}, {"col": 1, "row": 0, "raw": "10"}]
    for i, f in enumerate(FORMULAS):
        cells.append({"col": 2, "row": i, "raw": f})
    formatted = [
        {"col": 0, "row": 0, "raw": "1234.5", "format": "currency:EUR"},
        {"col": 0, "row": 1, "raw": "0.25", "format": "percent"},
        {"col": 0, "row": 2, "raw": "45306", "format": "date:US"},
        {"col": 0, "row": 3, "raw": "0.5", "format": "time:H12"},
        {"col": 0, "row": 4, "raw": "1234567.891", "format": "number"},
        {"col": 0, "row": 5, "raw": "00123", "format": "text"},
        {"col": 0, "row": 6, "raw": "TRUE", "format": "boolean"},
        {"col": 0, "row": 7, "raw": "5", "format": "currency:CHF"},
        {"col": 0, "row": 8, "raw": "=A1*2"},
    ]
    return [{"name": "Calc", "cells": cells}, {"name": "Formats", "cells": formatted}]


# Texts that must come back as they are, and sheet names that must be cleaned and made unique
# as Excel requires.
TEXTS = ["  lead", "trail  ", "a\tb", "cr\r\nlf and lone\rcr", "<&>\"'", "\U0001F600 astral",
         "multi\n\nblank", "a  b   c", "00123", "#DIV/0!"]
NAMES = [("Data", "Data"), ("data", "data (2)"), ("DATA", "DATA (3)"), ("a:b/c", "a_b_c"),
         ("n" * 40, "n" * 31), ("n" * 40, "n" * 27 + " (2)"), ("'quoted'", "_quoted_"), ("", "Sheet"),
         ("\u00c4rger", "\u00c4rger"), ("\u00e4RGER", "\u00e4RGER (2)")]


def texts_workbook():
    sheets = [{"name": name, "cells": [{"col": 0, "row": 0, "raw": "1"}]} for name, _ in NAMES]
    sheets[0]["cells"] = [{"col": 0, "row": i, "raw": t, "format": "text"} for i, t in enumerate(TEXTS)]
    return sheets


def read_csv(path):
    with open(path, newline="", encoding="utf-8") as f:
        return [row for row in csv.reader(f)]


def same(plenko, other):
    if plenko == other:
        return True
    try:
        a, b = float(plenko), float(other)
    except ValueError:
        return False
    return a == b or math.isclose(a, b, rel_tol=1e-14, abs_tol=1e-300)


def main():
    plenko_dev = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as work:
        src = os.path.join(work, "in.json")
        with open(src, "w") as f:
            json.dump(workbook(), f)
        for ext in ("csv", "xlsx", "ods"):
            subprocess.run([plenko_dev, "export-sheets", src, os.path.join(work, "out." + ext)], check=True)
        ours = read_csv(os.path.join(work, "out.csv"))

        for ext in ("xlsx", "ods"):
            recalc = os.path.join(work, "gnumeric_%s.csv" % ext)
            subprocess.run(["ssconvert", "--recalc", os.path.join(work, "out." + ext), recalc], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            theirs = read_csv(recalc)
            for r, row in enumerate(ours):
                for c, value in enumerate(row):
                    got = theirs[r][c] if r < len(theirs) and c < len(theirs[r]) else ""
                    if not same(value, got):
                        formula = FORMULAS[r] if c == 2 and r < len(FORMULAS) else ""
                        failures.append("gnumeric %s row %d col %d %s: plenko %r, gnumeric %r"
                                        % (ext, r + 1, c + 1, formula, value, got))

        xlsx = os.path.join(work, "out.xlsx")
        values = openpyxl.load_workbook(xlsx, data_only=True)
        formulas = openpyxl.load_workbook(xlsx)
        if values.sheetnames != ["Calc", "Formats"]:
            failures.append("openpyxl sheet names %r" % values.sheetnames)
        calc = values["Calc"]
        for r, row in enumerate(ours):
            for c, value in enumerate(row):
                got = calc.cell(row=r + 1, column=c + 1).value
                got = "" if got is None else ("TRUE" if got is True else "FALSE" if got is False else str(got))
                if not same(value, got):
                    failures.append("openpyxl row %d col %d: plenko %r, openpyxl %r" % (r + 1, c + 1, value, got))
        f = formulas["Calc"]
        for r, text in enumerate(FORMULAS):
            got = f.cell(row=r + 1, column=3).value
            if not isinstance(got, str) or not got.startswith("="):
                failures.append("openpyxl formula row %d: %r" % (r + 1, got))
            for name in ("IFS", "IFNA", "SWITCH", "XOR", "CONCAT", "TEXTJOIN"):
                if text.startswith("=" + name + "(") and not got.startswith("=_xlfn." + name + "("):
                    failures.append("openpyxl formula row %d lacks its prefix: %r" % (r + 1, got))
        fmt = formulas["Formats"]
        want = {1: "#,##0.00 €", 2: "0.00%", 3: "yyyy-mm-dd", 4: "hh:mm", 5: "#,##0.00", 8: '#,##0.00 "CHF"'}
        for row, code in want.items():
            got = fmt.cell(row=row, column=1).number_format
            if got != code:
                failures.append("openpyxl format row %d: %r, want %r" % (row, got, code))
        if fmt.cell(row=6, column=1).value != "00123":
            failures.append("openpyxl text cell: %r" % fmt.cell(row=6, column=1).value)
        if fmt.cell(row=7, column=1).value is not True:
            failures.append("openpyxl boolean cell: %r" % fmt.cell(row=7, column=1).value)
        if values["Formats"].cell(row=9, column=1).value != 2469:
            failures.append("openpyxl cached formula value: %r" % values["Formats"].cell(row=9, column=1).value)

        # A saved workbook exported with plenko-dev export reads back in openpyxl.
        edits = "\n".join(json.dumps(e) for e in [
            ["append", "Budget", "0f8fad5b-d9cb-469f-a165-70867728950e"], ["raw", 0, 0, 0, "12"],
            ["raw", 0, 1, 0, "=A1*2"], ["format", 0, 1, 0, "currency:EUR"],
            ["append", "Other", "1f8fad5b-d9cb-469f-a165-70867728950e"], ["raw", 1, 2, 3, "=-2^2"]]) + "\n"
        saved = os.path.join(work, "saved.automerge")
        subprocess.run([plenko_dev, "sheets-edit", saved], input=edits.encode(), check=True)
        exported = os.path.join(work, "saved.xlsx")
        subprocess.run([plenko_dev, "export", saved, exported], check=True)
        wb = openpyxl.load_workbook(exported, data_only=True)
        got = (wb.sheetnames, wb["Budget"]["B1"].value, wb["Budget"]["B1"].number_format, wb["Other"]["C4"].value)
        if got != (["Budget", "Other"], 24, "#,##0.00 €", -4):
            failures.append("saved workbook export: %r" % (got,))

        # Texts and sheet names, read by openpyxl and by Gnumeric from both formats.
        src = os.path.join(work, "texts.json")
        with open(src, "w") as f:
            json.dump(texts_workbook(), f)
        for ext in ("xlsx", "ods"):
            out = os.path.join(work, "texts." + ext)
            subprocess.run([plenko_dev, "export-sheets", src, out], check=True)
            subprocess.run(["ssconvert", "-S", out, os.path.join(work, "texts_%s_%%n.csv" % ext)], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            theirs = read_csv(os.path.join(work, "texts_%s_0.csv" % ext))
            for i, text in enumerate(TEXTS):
                got = theirs[i][0] if i < len(theirs) and theirs[i] else ""
                if got != text:
                    failures.append("gnumeric %s text %r: %r" % (ext, text, got))
        wb = openpyxl.load_workbook(os.path.join(work, "texts.xlsx"))
        if wb.sheetnames != [want for _, want in NAMES]:
            failures.append("openpyxl sheet names %r" % wb.sheetnames)
        for i, text in enumerate(TEXTS):
            got = wb.worksheets[0].cell(row=i + 1, column=1).value
            if got != text:
                failures.append("openpyxl text %r: %r" % (text, got))

    for f in failures:
        print(f)
    if failures:
        sys.exit(1)
    print("ok: %d formulas agree with Gnumeric (XLSX, ODS) and openpyxl" % len(FORMULAS))


if __name__ == "__main__":
    main()
