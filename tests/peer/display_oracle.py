#!/usr/bin/python3
"""Checks `plenko-dev display` against Python's decimal and datetime modules.

Every number text is computed here from the exact binary value of the double with Decimal
arithmetic, and every date with datetime, on generated cases that stress halves and ties, the
1e15 boundary, negative zero and non-finite values. Usage: display_oracle.py PLENKO_DEV
"""
import datetime
import decimal
import math
import random
import subprocess
import sys
from decimal import Decimal, ROUND_HALF_EVEN, ROUND_HALF_UP

decimal.getcontext().prec = 2000
CURRENCIES = {"USD": "$", "EUR": "€", "GBP": "£", "JPY": "¥", "CHF": "CHF", "CAD": "$", "AUD": "$", "CNY": "¥",
              "INR": "₹"}
MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]


def non_finite(x):
    return "NaN" if math.isnan(x) else ("inf" if x > 0 else "-inf")


def fixed(x, places, rounding):
    q = Decimal(x).quantize(Decimal(1).scaleb(-places), rounding=rounding)
    return format(q, "f")


def general(x):
    if x == 0:
        return "0"
    if math.isnan(x):
        return "#NUM!"
    if math.isinf(x):
        return "∞" if x > 0 else "-∞"
    if x == math.trunc(x) and abs(x) < 1e15:
        return str(int(x))
    # At most 15 significant digits, then at most 10 decimals. Below 1e5 the 10 decimals are the
    # tighter bound and the exact value is rounded there once (not first to 15 digits).
    r = decimal.Context(prec=15, rounding=ROUND_HALF_EVEN).plus(Decimal(x))
    t = format(r, "f") if r.adjusted() >= 5 else fixed(x, 10, ROUND_HALF_EVEN)
    t = t.rstrip("0").rstrip(".") if "." in t else t
    return t


def grouped(m, d, sep):
    """Integer digits grouped and fraction digits of magnitude m, half up at d decimals."""
    if not math.isfinite(m):
        return non_finite(m), None
    scale = float(10 ** d)
    scaled = m * scale
    # Products from 2^52 on are whole numbers already: nothing left to round there.
    r = math.floor(scaled + 0.5) / scale if scaled < 2.0 ** 52 else m
    t = fixed(r, d, ROUND_HALF_EVEN)
    whole, _, frac = t.partition(".")
    whole = f"{int(whole):,}".replace(",", sep)
    return whole, (frac if d > 0 else None)


def number(x):
    whole, frac = grouped(abs(x), 2, ",")
    return ("-" if x < 0 else "") + whole + ("." + frac if frac is not None else "")


def currency(x, code):
    euro = code == "EUR"
    whole, frac = grouped(abs(x), 0 if code == "JPY" else 2, "." if euro else ",")
    amount = whole + ((("," if euro else ".") + frac) if frac is not None else "")
    sign = "-" if x < 0 else ""
    if code in ("EUR", "CHF"):
        return sign + amount + " " + CURRENCIES[code]
    return sign + CURRENCIES[code] + amount


def percent(x):
    if x == 0:
        return "0.00%"
    y = x * 100
    if not math.isfinite(y):
        return non_finite(y) + "%"
    return fixed(y, 2, ROUND_HALF_EVEN) + "%"


def pad(v, width):
    return ("-" + str(-v).rjust(width - 1, "0")) if v < 0 else str(v).rjust(width, "0")


def date(x, style):
    day = math.floor(x)
    d = datetime.date(1899, 12, 30) + datetime.timedelta(days=day)
    y, m, dd = d.year, d.month, d.day
    return {"ISO": f"{pad(y, 4)}-{pad(m, 2)}-{pad(dd, 2)}", "US": f"{pad(m, 2)}/{pad(dd, 2)}/{pad(y, 4)}",
            "EU": f"{pad(dd, 2)}/{pad(m, 2)}/{pad(y, 4)}", "Long": f"{pad(dd, 2)} {MONTHS[m - 1]} {pad(y, 4)}"}[style]


def time(x, clock):
    if not math.isfinite(x):
        s = 0
    else:
        f = abs(x - math.trunc(x))
        s = int(Decimal(f * 86400).to_integral_value(rounding=ROUND_HALF_UP))
    hour, minute = (s // 3600) % 24, (s % 3600) // 60
    if clock == "H24":
        return f"{hour:02}:{minute:02}"
    h = hour % 12 or 12
    return f"{h}:{minute:02} {'AM' if hour < 12 else 'PM'}"


def number_cases(rng):
    xs = [0.0, -0.0, math.nan, math.inf, -math.inf, 0.5, 1.5, 2.5, -2.5, 0.125, 0.375, 1.005, 2.675, 1.115,
          1e15, -1e15, 1e15 - 1, 1e15 + 2, 1e15 - 0.5, 999999999999999.9, 2.5e15, 1e16, 1e21, 1.5e300, 1e308,
          1e-11, -1e-11, 5e-11, -5e-11, 5e-10, 4.9999999999e-11, 0.1 + 0.2, 1 / 3, -2 / 3, 2.0 ** 52 + 1,
          2.0 ** 53 + 2, 45035996273704.97, 4503599627370.497, 1e-300, 5e-324, 0.005, -0.005, 0.015, 0.045]
    xs += [math.nextafter(1e15, 0), math.nextafter(1e15, math.inf), math.nextafter(-1e15, 0)]
    # Exact binary ties at 10 decimals: odd multiples of 2^-n for n = 11..33 lie on a tie or near it.
    for n in range(11, 34):
        for k in (1, 3, 5, 7, 1023, 12345):
            xs += [k * 2.0 ** -n, -k * 2.0 ** -n, 1 + k * 2.0 ** -n]
    # Halves of cents and of whole numbers, as typed.
    for _ in range(3000):
        xs.append(rng.randrange(-10 ** 7, 10 ** 7) / 1000)
        xs.append(rng.randrange(-10 ** 6, 10 ** 6) + 0.5)
        xs.append(rng.randrange(-10 ** 9, 10 ** 9) / 8)
    for _ in range(5000):
        xs.append(math.ldexp(rng.random(), rng.randrange(-60, 80)) * rng.choice((1, -1)))
        xs.append(float(rng.randrange(-10 ** 16, 10 ** 16)))
    return xs


def serial_cases(rng):
    lo, hi = -693593, 2958465  # 0001-01-01 to 9999-12-31
    xs = [0.0, -0.0, 60.0, 61.0, 60.75, -1.0, -0.25, 25569.0, 45356.5, 0.999999, 0.5, float(lo), hi + 0.99]
    for _ in range(20000):
        xs.append(rng.randrange(lo, hi) + rng.random())
    # Whole minutes plus or minus half a second and a little: rounding of the seconds.
    for _ in range(5000):
        s = rng.randrange(0, 86400)
        for off in (0.5, -0.5, 0.4999, 0.5001, 29.5, 30):
            xs.append(rng.randrange(0, 50000) + (s + off) / 86400)
    return xs


def main():
    rng = random.Random(20240305)
    lines, want = [], []
    for x in number_cases(rng):
        t = repr(x)
        for fmt, f in [("", general), ("text", general), ("number", number), ("percent", percent),
                       ("boolean", lambda v: "FALSE" if v == 0 else "TRUE")]:
            lines.append(f"{t}\t{fmt}")
            want.append(f(x))
        for code in CURRENCIES:
            lines.append(f"{t}\tcurrency:{code}")
            want.append(currency(x, code))
    for x in serial_cases(rng):
        t = repr(x)
        for style in ("ISO", "US", "EU", "Long"):
            lines.append(f"{t}\tdate:{style}")
            want.append(date(x, style))
        for clock in ("H24", "H12"):
            lines.append(f"{t}\ttime:{clock}")
            want.append(time(x, clock))
    out = subprocess.run([sys.argv[1], "display"], input="\n".join(lines) + "\n", capture_output=True, text=True,
                         check=True).stdout.split("\n")
    failures = 0
    for line, w, got in zip(lines, want, out):
        if got != w:
            failures += 1
            if failures <= 20:
                print(f"{line!r}: got {got!r}, want {w!r}")
    if len(out) < len(lines):
        print(f"only {len(out)} lines of output for {len(lines)} cases")
        failures += 1
    print(f"{len(lines)} cases, {failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
