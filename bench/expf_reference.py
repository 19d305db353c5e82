#!/usr/bin/env python3
"""High-precision reference for roundedExp (maskforge/rounded_exp.cpp), in 300-bit mpmath.

  expf_reference.py table      the constants rounded_exp.cpp uses
  expf_reference.py check      reads "x rounded" lines (C hex floats, e.g. the closest cases
                               expf_check prints, or the test table's rows) and says for each
                               whether `rounded` is e^x rounded to the nearest float, and how
                               far e^x lies from a rounding boundary
  expf_reference.py expl       reads "x expl(x)" lines from `expf_check --sample N` and prints
                               the largest relative error of expl, the check's reference
"""
import re
import sys

from mpmath import mp, mpf, exp, floor, log, nint, power

mp.prec = 300


def parse_long_hex(text):
    """A C hex float of any length (printf's %La), exactly."""
    match = re.fullmatch(r"([+-]?)0x([0-9a-f]*)\.?([0-9a-f]*)p([+-]?\d+)", text.strip(), re.IGNORECASE)
    if not match:
        raise ValueError(text)
    sign, whole, fraction, exponent = match.groups()
    digits = int((whole + fraction) or "0", 16)
    value = mpf(digits) * power(2, int(exponent) - 4 * len(fraction))
    return -value if sign == "-" else value


def round_to_float(value):
    """value > 0 rounded to the nearest binary32 (inf past the largest), and the
    distance of value from the nearest rounding boundary in units of the float grid there."""
    exponent = max(int(floor(log(value, 2))), -126)
    ulp = power(2, exponent - 23)
    steps = value / ulp
    nearest = nint(steps)
    distance = abs(steps - floor(steps) - mpf(0.5))
    rounded = nearest * ulp
    return (float("inf") if rounded >= power(2, 128) else float(rounded)), distance


def table():
    step = log(2) / 32
    high = float(nint(step * power(2, 44)) / power(2, 44))  # 39 significant bits
    print(f"kStepsPerUnit = {float(32 / log(2)).hex()}")
    print(f"kStepHigh = {high.hex()}, kStepLow = {float(step - mpf(high)).hex()}")
    for j in range(32):
        value = power(2, mpf(j) / 32)
        high = float(value)
        low = float(value - mpf(high))
        print(f"    {{{high.hex()}, {low.hex() if low else '0.0'}}},")


def check():
    failures = 0
    for line in sys.stdin:
        try:
            x, claimed = (float.fromhex(field) for field in line.split()[:2])
        except ValueError:
            continue
        value = exp(mpf(x))
        rounded, distance = round_to_float(value)
        ok = rounded == claimed
        failures += not ok
        relative = distance * power(2, max(int(floor(log(value, 2))), -126) - 23) / value
        print(f"{x.hex()} {rounded.hex()} {'ok' if ok else 'WRONG, claimed ' + claimed.hex()}"
              f" boundary at {float(distance):.3g} ulp, 2^{float(log(relative, 2)):.2f} relative")
    return 1 if failures else 0


def expl_error():
    worst, worst_x, count = mpf(0), None, 0
    for line in sys.stdin:
        fields = line.split()
        if len(fields) < 2:
            continue
        x = mpf(float.fromhex(fields[0]))
        error = abs(parse_long_hex(fields[1]) / exp(x) - 1)
        count += 1
        if error > worst:
            worst, worst_x = error, fields[0]
    print(f"{count} inputs: largest relative error of expl 2^{float(log(worst, 2)):.2f} (at {worst_x})")
    return 0


if __name__ == "__main__":
    mode = sys.argv[1] if len(sys.argv) > 1 else ""
    actions = {"table": table, "check": check, "expl": expl_error}
    if mode not in actions:
        sys.exit(__doc__)
    sys.exit(actions[mode]() or 0)
