#!/usr/bin/python3
"""Checks `plenko-dev typed` against Python: typed numbers must come back as the shortest text
that reads as the same double (Python's repr), dates as datetime's day counts, times as the
IEEE quotient of their seconds, and the program's own currency displays (computed here with
decimal) must read back as the amounts they show. Usage: typed_oracle.py PLENKO_DEV
"""
import datetime
import math
import random
import subprocess
import sys
from decimal import Decimal

import display_oracle as disp

EPOCH = datetime.date(1899, 12, 30)


def plain(x):
    """Python's shortest round-trip digits of x in plain notation; zero of either sign is "0"."""
    if x == 0:
        return "0"
    return format(Decimal(repr(x)).normalize(), "f")


def run(plenko_dev, currency, cases):
    lines = [c[0] for c in cases]
    out = subprocess.run([plenko_dev, "typed", currency], input="\n".join(lines) + "\n", capture_output=True,
                         text=True, check=True).stdout.split("\n")
    failures = 0
    for (text, want), got in zip(cases, out):
        if got != want:
            failures += 1
            if failures <= 20:
                print(f"[{currency}] {text!r}: got {got!r}, want {want!r}")
    if len(out) < len(cases):
        failures += 1
        print(f"[{currency}] only {len(out)} lines of output for {len(cases)} cases")
    return failures


def main():
    rng = random.Random(20240306)
    cases = []
    numbers = [0.0, -0.0, 0.1, 1 / 3, 2 / 3, 1e15, 1e15 - 1, 1e15 + 2, 1e21, 1.5e20, 1e-5, 1.2e-11, 5e-324,
               1.7976931348623157e308, -2.2250738585072014e-308, 0.395833333333, 123456789012345678.0]
    for _ in range(5000):
        numbers.append(math.ldexp(rng.random(), rng.randrange(-80, 80)) * rng.choice((1, -1)))
        numbers.append(rng.randrange(-10 ** 9, 10 ** 9) / rng.choice((1, 8, 100, 1000)))
    for x in numbers:
        cases.append((repr(x), f"{plain(x)}\tgeneral"))
        cases.append((f"{x:.17g}", f"{plain(x)}\tgeneral"))  # another spelling of the same double
        cases.append((repr(x) + "%", f"{plain(x / 100)}\tpercent"))
        grouped = f"{x:,}"
        if "," in grouped and "e" not in grouped:
            cases.append((grouped, f"{plain(x)}\tnumber"))
    for text in ("1e400", "-1e400", "nan", "NaN", "Inf", "-inf", "infinity", "1e400%"):
        cases.append((text, f"{text}\ttext"))

    lo, hi = EPOCH.toordinal() + (-693593), EPOCH.toordinal() + 2958465
    for _ in range(20000):
        d = datetime.date.fromordinal(rng.randrange(datetime.date(1, 1, 1).toordinal(), hi))
        serial = str((d - EPOCH).days)
        cases.append((d.isoformat(), f"{serial}\tdate:ISO"))
        # A year written with two digits means 1930 to 2029.
        if 10 <= d.year <= 99:
            short = d.replace(year=(2000 if d.year < 30 else 1900) + d.year)
            serial = str((short - EPOCH).days)
        cases.append((f"{d.year}-{d.month}-{d.day}", f"{serial}\tdate:ISO"))
        cases.append((f"{d.month:02}/{d.day:02}/{d.year}", f"{serial}\tdate:ISO"))
        if d.day > 12:
            cases.append((f"{d.day}/{d.month}/{d.year}", f"{serial}\tdate:ISO"))
    # Days a month does not have are no dates: the text stays as typed.
    for text in ("2024-02-30", "2023-02-29", "1900-02-29", "2024-04-31", "31/04/2024", "2/29/2023", "2/29/01"):
        cases.append((text, f"{text}\ttext"))
    del lo
    for _ in range(20000):
        h, m, s = rng.randrange(24), rng.randrange(60), rng.randrange(60)
        want = f"{plain((h * 3600 + m * 60 + s) / 86400)}\ttime:H24"
        cases.append((f"{h}:{m:02}:{s:02}", want))
        marker = "AM" if h < 12 else rng.choice(("PM", "pm"))
        cases.append((f"{h % 12 or 12}:{m:02}:{s:02} {marker}", want))
        if s == 0:
            cases.append((f"{h:02}:{m:02}", want))

    failures = run(sys.argv[1], "USD", cases)

    # Every currency display reads back as the amount it shows, under its own document currency.
    for code in disp.CURRENCIES:
        amounts = []
        for _ in range(3000):
            x = rng.randrange(-10 ** 11, 10 ** 11) / rng.choice((1, 8, 100, 1000))
            whole, frac = disp.grouped(abs(x), 0 if code == "JPY" else 2, ",")
            shown = Decimal(whole.replace(",", "") + ("." + frac if frac else ""))
            value = float(-shown if x < 0 else shown)
            amounts.append((disp.currency(x, code), f"{plain(value)}\tcurrency:{code}"))
        failures += run(sys.argv[1], code, amounts)
    print(f"{len(cases)} + {9 * 3000} cases, {failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
