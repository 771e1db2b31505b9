#!/usr/bin/env python3
"""Reads Google Benchmark JSON and prints, for every case, our time, each peer's time and the
ratio peer / velsig (above 1: velsig is faster), with a bar chart of the ratios, then the
counters of both (the FFT's rms_err and MFLOPS, the FFT set-up's spec_bytes and work_bytes).
Cases of ours without a peer get a line of their own.

Cases are named family/operation/implementation/size...; "velsig" is ours."""
import json
import sys
from collections import defaultdict

OURS = "velsig"
# Our implementations: the variant selected at load, and the AVX2 variant measured beside it.
VARIANTS = [OURS, OURS + "_avx2"]


def is_ours(implementation):
    return implementation in VARIANTS

# Counters shown after the chart, with their formats; "ours/peer" when both have one.
COUNTERS = {"rms_err": "{:.2e}", "MFLOPS": "{:.0f}", "spec_bytes": "{:.0f}", "work_bytes": "{:.0f}"}


def load(path):
    with open(path) as f:
        data = json.load(f)
    times = {}
    counters = {}
    # The median of the repetitions where there are several, the one run of a case that sets its
    # own single repetition otherwise.
    with_median = {b.get("run_name", b["name"]) for b in data["benchmarks"] if b.get("aggregate_name") == "median"}
    for b in data["benchmarks"]:
        name = b.get("run_name", b["name"])
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        if b.get("run_type") != "aggregate" and name in with_median:
            continue
        # Settings Google Benchmark appends to the name (iterations:1, repeats:1, ...) are not
        # part of the case.
        parts = [p for p in name.split("/") if ":" not in p]
        if len(parts) < 3:
            continue
        scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[b.get("time_unit", "ns")]
        key = ("/".join(parts[:2]), "/".join(parts[3:]))
        times[(key, parts[2])] = b["real_time"] * scale
        counters[(key, parts[2])] = {c: b[c] for c in COUNTERS if c in b}
    return times, counters


def bar(ratio, width=30):
    # log-like scale: 1.0 sits in the middle, 4x fills the side
    import math
    x = max(-2.0, min(2.0, math.log2(ratio))) / 2.0
    half = width // 2
    n = int(round(abs(x) * half))
    return (" " * half + "|" + "#" * n) if x >= 0 else (" " * (half - n) + "#" * n + "|")


def notes(ours, theirs):
    out = []
    for name, fmt in COUNTERS.items():
        a = fmt.format(ours[name]) if name in ours else "-"
        if name in theirs:
            out.append(f"{name} {a}/{fmt.format(theirs[name])}")
        elif name in ours:
            out.append(f"{name} {a}")
    return "  ".join(out)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: report.py results.json")
    times, counters = load(sys.argv[1])
    cases = defaultdict(dict)
    for (key, impl), t in times.items():
        cases[key][impl] = t
    header = (f"{'case':34} {'size':>10} {'velsig ns':>12} {'peer':>14} {'peer ns':>12} {'ratio':>7}  "
              f"{'slower <-|-> faster':31}  counters: velsig/peer")
    print(header)
    print("-" * len(header))
    for key in sorted(cases, key=lambda k: (k[0], [int(p) if p.isdigit() else p for p in k[1].split("/")])):
        impls = cases[key]
        variants = [v for v in VARIANTS if v in impls]
        peers = sorted(p for p in impls if not is_ours(p))
        for variant in variants or [None]:
            ours = impls.get(variant)
            label = key[0] + ("" if variant in (None, OURS) else " " + variant[len(OURS) + 1:])
            for peer in peers:
                theirs = impls[peer]
                extra = notes(counters.get((key, variant), {}), counters.get((key, peer), {}))
                if ours:
                    ratio = theirs / ours
                    print(f"{label:34} {key[1]:>10} {ours:12.1f} {peer:>14} {theirs:12.1f} {ratio:7.2f}  {bar(ratio):31}  {extra}")
                else:
                    print(f"{label:34} {key[1]:>10} {'-':>12} {peer:>14} {theirs:12.1f} {'-':>7}  {'':31}{extra}")
            if ours and not peers:
                extra = notes(counters.get((key, variant), {}), {})
                print(f"{label:34} {key[1]:>10} {ours:12.1f} {'-':>14} {'-':>12} {'-':>7}  {'':31}{extra}")


if __name__ == "__main__":
    main()
