#!/usr/bin/env python3
"""Times scipy.signal.fftconvolve and oaconvolve on the pairs of lengths of convolve_bench.cpp, in
float32 as ours, and writes the medians as Google Benchmark JSON (cases convolve/f32/scipy_fft/...
and convolve/f32/scipy_oa/...), so that report.py sets them beside ours.

Usage: convolve_scipy.py OUT.json"""
import json
import statistics
import sys
import timeit

import numpy as np
from scipy import signal

# The pairs of bench/convolve_bench.cpp: (longer, shorter).
PAIRS = [(4096, 16), (65536, 31), (65536, 64), (4096, 4096), (65536, 1024), (1 << 20, 4096), (1 << 18, 1 << 18)]
REPETITIONS = 5


def median_us(call):
    timer = timeit.Timer(call)
    number, _ = timer.autorange()  # enough calls for 0.2 s
    return statistics.median(t / number * 1e6 for t in timer.repeat(REPETITIONS, number))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    rng = np.random.default_rng(1)
    cases = []
    for nl, ns in PAIRS:
        a = rng.uniform(-1, 1, nl).astype(np.float32)
        b = rng.uniform(-1, 1, ns).astype(np.float32)
        for name, method in (("scipy_fft", signal.fftconvolve), ("scipy_oa", signal.oaconvolve)):
            us = median_us(lambda: method(a, b))
            cases.append({"name": f"convolve/f32/{name}/{nl}x{ns}", "run_name": f"convolve/f32/{name}/{nl}x{ns}",
                          "run_type": "aggregate", "aggregate_name": "median", "real_time": us, "time_unit": "us"})
            print(f"{cases[-1]['name']:45s} {us:12.1f} us")
    with open(sys.argv[1], "w") as f:
        json.dump({"context": {"scipy": __import__("scipy").__version__}, "benchmarks": cases}, f, indent=1)


if __name__ == "__main__":
    main()
