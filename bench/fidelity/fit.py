#!/usr/bin/env python3
"""Fits the score's weights (src/fidelity/measures.cpp) to the calibration set.

Reads the `parts` lines fidelity_calibration_test prints (page, candidate, person's rank, the
four parts 0-1) and searches the weights of the weighted geometric mean for the set that meets
every target with the widest margin. Prints the best weights and the table they give.

  build-test/src/fidelity/fidelity_calibration_test | python3 bench/fidelity/fit.py
"""
import itertools
import math
import sys

# Candidates in the order the test scores them, with their targets (at least, at most).
TARGETS = [(95, 100), (85, 100), (85, 100), (75, 100), (75, 100), (0, 100), (0, 100), (0, 30), (0, 30)]


def score(parts, w):
    return 100 * math.exp(sum(wi * math.log(max(p, 0.01)) for p, wi in zip(parts, w)))


def margin(pages, w):
    """The smallest slack over every target, in points; negative when one is missed."""
    worst = 1e9
    for rows in pages.values():
        s = {c: score(parts, w) for c, (_, parts) in rows.items()}
        for c, (low, high) in enumerate(TARGETS):
            if c in s and low > 0:
                worst = min(worst, s[c] - low)
            if c in s and high < 100:
                worst = min(worst, high - s[c])
        for changed in (3, 4):
            worst = min(worst, s[0] - s[changed])
        for bad in (5, 6):
            for better in range(5):
                worst = min(worst, s[better] - s[bad])
    return worst


def main():
    pages = {}
    for line in sys.stdin:
        f = line.split()
        if len(f) == 8 and f[0] == "parts":
            pages.setdefault(int(f[1]), {})[int(f[2])] = (int(f[3]), [float(x) for x in f[4:]])
    steps = lambda a, b, d: [a + i * d for i in range(int(round((b - a) / d)) + 1)]
    best = None
    for w in itertools.product(steps(0.5, 3, 0.25), steps(0.25, 3, 0.25), steps(0.1, 2, 0.1), steps(0, 1, 0.05)):
        m = margin(pages, w)
        if best is None or m > best[0]:
            best = (m, w)
    m, w = best
    print("weights layout %.2f text %.2f colour %.2f visual %.2f  margin %.1f" % (*w, m))
    for k, rows in sorted(pages.items()):
        print(k, " ".join("%5.1f" % score(parts, w) for c, (_, parts) in sorted(rows.items())))


if __name__ == "__main__":
    main()
