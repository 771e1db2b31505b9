#!/usr/bin/env python3
"""Reads Google Benchmark JSON and prints, for every case, our time, each peer's time and the
ratio peer / velsig (above 1: velsig is faster), with a bar chart of the ratios.

Cases are named family/operation/implementation/size...; "velsig" is ours."""
import json
import sys
from collections import defaultdict

OURS = "velsig"


def load(path):
    with open(path) as f:
        data = json.load(f)
    times = {}
    has_median = any(b.get("aggregate_name") == "median" for b in data["benchmarks"])
    for b in data["benchmarks"]:
        if has_median and b.get("aggregate_name") != "median":
            continue
        name = b.get("run_name", b["name"])
        parts = name.split("/")
        if len(parts) < 3:
            continue
        scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[b.get("time_unit", "ns")]
        key = ("/".join(parts[:2]), "/".join(parts[3:]))
        times[(key, parts[2])] = b["real_time"] * scale
    return times


def bar(ratio, width=30):
    # log-like scale: 1.0 sits in the middle, 4x fills the side
    import math
    x = max(-2.0, min(2.0, math.log2(ratio))) / 2.0
    half = width // 2
    n = int(round(abs(x) * half))
    return (" " * half + "|" + "#" * n) if x >= 0 else (" " * (half - n) + "#" * n + "|")


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: report.py results.json")
    times = load(sys.argv[1])
    cases = defaultdict(dict)
    for (key, impl), t in times.items():
        cases[key][impl] = t
    header = f"{'case':34} {'size':>10} {'velsig ns':>12} {'peer':>14} {'peer ns':>12} {'ratio':>7}  slower <-|-> faster"
    print(header)
    print("-" * len(header))
    for key in sorted(cases, key=lambda k: (k[0], [int(p) if p.isdigit() else p for p in k[1].split("/")])):
        impls = cases[key]
        ours = impls.get(OURS)
        for peer in sorted(p for p in impls if p != OURS):
            theirs = impls[peer]
            if ours:
                ratio = theirs / ours
                print(f"{key[0]:34} {key[1]:>10} {ours:12.1f} {peer:>14} {theirs:12.1f} {ratio:7.2f}  {bar(ratio)}")
            else:
                print(f"{key[0]:34} {key[1]:>10} {'-':>12} {peer:>14} {theirs:12.1f} {'-':>7}")


if __name__ == "__main__":
    main()
