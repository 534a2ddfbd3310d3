#!/usr/bin/python3
"""Checks the date series of `plenko-dev fill` against Python's datetime: two dates on the same
day of the month continue by their month step (the day clamped to shorter months), any other two
dates by their day step. Usage: fill_oracle.py PLENKO_DEV
"""
import calendar
import datetime
import random
import subprocess
import sys

EPOCH = datetime.date(1899, 12, 30)
COUNT = 6


def serial(d):
    return (d - EPOCH).days


def add_months(d, months):
    t = d.year * 12 + (d.month - 1) + months
    year, month = divmod(t, 12)
    month += 1
    return datetime.date(year, month, min(d.day, calendar.monthrange(year, month)[1]))


def cases(rng):
    for _ in range(150):
        year, month = rng.randint(1601, 2399), rng.randint(1, 12)
        delta = rng.choice([d for d in range(-25, 26) if d != 0])
        first = datetime.date(year, month, 1)
        second = add_months(first, delta)
        last_day = min(calendar.monthrange(first.year, first.month)[1],
                       calendar.monthrange(second.year, second.month)[1])
        day = rng.randint(1, last_day)
        a, b = first.replace(day=day), second.replace(day=day)
        yield a, b, [serial(add_months(b, delta * (k + 1))) for k in range(COUNT)]
    for _ in range(150):
        a = datetime.date(rng.randint(1601, 2399), rng.randint(1, 12), rng.randint(1, 28))
        b = a + datetime.timedelta(days=rng.randint(-500, 500))
        if a.day == b.day and a != b:
            continue
        step = b - a
        yield a, b, [serial(b + step * (k + 1)) for k in range(COUNT)]


def main():
    plenko_dev = sys.argv[1]
    failures = 0
    for a, b, want in cases(random.Random(1900)):
        out = subprocess.run([plenko_dev, "fill", str(COUNT), a.isoformat(), b.isoformat()],
                             capture_output=True, text=True, check=True).stdout.split()
        if out != [str(s) for s in want]:
            failures += 1
            if failures <= 20:
                print(f"{a} {b}: got {out}, want {want}")
    print(f"fill oracle: {failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
