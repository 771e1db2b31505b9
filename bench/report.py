#!/usr/bin/env python3
"""Reads Google Benchmark JSON and prints, for every case, our time, each peer's time and the
ratio peer / velsig (above 1: velsig is faster), with a bar chart of the ratios, then the
counters of both (the FFT's rms_err and MFLOPS, the FFT set-up's spec_bytes and work_bytes).
Cases of ours without a peer get a line of their own. Our AVX2 variant, where the run measured
it beside the selected one, gets lines of its own ("... avx2").

Each of our variants is compared with the peers of its own width. velsig_bench_avx2 runs the
peers as an AVX2 processor runs them and names them "<peer>_avx2": our AVX2 variant is compared
with those alone, and the selected variant with the peers as this processor runs them. Where a
case has no such peer (a run without velsig_bench_avx2, or a peer with no AVX-512 code of its
own such as FFTW, measured in velsig_bench alone), our AVX2 variant is compared with the peer as
this processor runs it, and the line says so ("native peer").

With --charts DIR it also draws one chart per family into DIR/<family>.png (python3-matplotlib):
for each operation the ratio against each peer over the sizes, our selected variant in solid
lines and the AVX2 variant dashed, with a line at 1. With --markdown FILE it writes the medians
of every case as a Markdown table.

Cases are named family/operation/implementation/size...; "velsig" is ours."""
import argparse
import json
import os
from collections import defaultdict

OURS = "velsig"
AVX2 = OURS + "_avx2"
# The suffix of a peer run as on an AVX2 processor (velsig_bench_avx2).
PEER_AVX2 = "_avx2"
# Our implementations: the variant selected at load, and the AVX2 variant measured beside it.
VARIANTS = [OURS, AVX2]
# The variant codes the benchmarks write into the run's context, as the diagnostics report has them.
VARIANT_NAMES = {"a5dl": "AVX-512 DL", "a512": "AVX-512", "avx2": "AVX2", "sse4": "SSE4", "ssse": "SSSE3",
                 "port": "portable"}


def is_ours(implementation):
    return implementation in VARIANTS


def peers_of(variant, impls):
    """The peers a variant of ours is compared with in one case: the AVX2 variant with the peers
    run as on an AVX2 processor where the case has any, every variant otherwise with the peers
    as this processor runs them. Returns (peer, peer at our variant's width?) pairs."""
    native = sorted(p for p in impls if not is_ours(p) and not p.endswith(PEER_AVX2))
    held = sorted(p for p in impls if not is_ours(p) and p.endswith(PEER_AVX2))
    if variant == AVX2 and held:
        return [(p, True) for p in held]
    return [(p, variant != AVX2) for p in native]

# Counters shown after the chart, with their formats; "ours/peer" when both have one.
COUNTERS = {"rms_err": "{:.2e}", "MFLOPS": "{:.0f}", "spec_bytes": "{:.0f}", "work_bytes": "{:.0f}"}


def load(path):
    with open(path) as f:
        data = json.load(f)
    times = {}
    counters = {}
    code = data.get("context", {}).get("velsig_variant", "")
    variant = VARIANT_NAMES.get(code, code or "the selected variant")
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
    return times, counters, variant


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


def size_key(size):
    return [int(p) if p.isdigit() else p for p in size.split("/")]


def print_report(cases, counters):
    header = (f"{'case':34} {'size':>10} {'velsig ns':>12} {'peer':>14} {'peer ns':>12} {'ratio':>7}  "
              f"{'slower <-|-> faster':31}  counters: velsig/peer")
    print(header)
    print("-" * len(header))
    for key in sorted(cases, key=lambda k: (k[0], size_key(k[1]))):
        impls = cases[key]
        variants = [v for v in VARIANTS if v in impls]
        for variant in variants or [None]:
            ours = impls.get(variant)
            label = key[0] + ("" if variant in (None, OURS) else " " + variant[len(OURS) + 1:])
            peers = peers_of(variant, impls)
            for peer, same_width in peers:
                theirs = impls[peer]
                extra = notes(counters.get((key, variant), {}), counters.get((key, peer), {}))
                if not same_width:
                    extra = ("native peer  " + extra).rstrip()
                if ours:
                    ratio = theirs / ours
                    print(f"{label:34} {key[1]:>10} {ours:12.1f} {peer:>14} {theirs:12.1f} {ratio:7.2f}  {bar(ratio):31}  {extra}")
                else:
                    print(f"{label:34} {key[1]:>10} {'-':>12} {peer:>14} {theirs:12.1f} {'-':>7}  {'':31}{extra}")
            if ours and not peers:
                extra = notes(counters.get((key, variant), {}), {})
                print(f"{label:34} {key[1]:>10} {ours:12.1f} {'-':>14} {'-':>12} {'-':>7}  {'':31}{extra}")


def write_markdown(cases, variant, path):
    """One table per family: the medians in ns of every implementation, and the ratios peer / ours."""
    families = defaultdict(list)
    for key in cases:
        families[key[0].split("/")[0]].append(key)
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "w") as out:
        out.write(f"# Benchmark medians\n\nvelsig runs on {variant}; `velsig_avx2` is its AVX2 variant. Each is "
                  "compared with the peers of its own width: `velsig` with the peers as this processor runs them, "
                  "`velsig_avx2` with the `*_avx2` peers, run as an AVX2 processor runs them (plain loops built "
                  "without AVX-512, VOLK held to its kernels below AVX-512, glibc with the AVX-512 features masked); "
                  "where a case has no `*_avx2` peer, with the peer as this processor runs it. Times are medians in "
                  "ns; a ratio is peer time / velsig time (above 1: velsig is faster).\n")
        for family in sorted(families):
            keys = sorted(families[family], key=lambda k: (k[0], size_key(k[1])))
            impls = sorted({i for k in keys for i in cases[k]}, key=lambda i: (not is_ours(i), i))
            ours = [i for i in VARIANTS if i in impls]
            ratio_columns = [(o, p) for o in ours for p in dict.fromkeys(p for k in keys for p, _ in peers_of(o, cases[k]))]
            out.write(f"\n## {family}\n\n")
            head = ["operation", "size"] + impls + [f"{p} / {o}" for o, p in ratio_columns]
            out.write("| " + " | ".join(head) + " |\n")
            out.write("|" + "|".join(["---", "---:"] + ["---:"] * (len(head) - 2)) + "|\n")
            for key in keys:
                row = [key[0].split("/", 1)[1], key[1].replace("/real_time", "")]
                row += [f"{cases[key][i]:.1f}" if i in cases[key] else "" for i in impls]
                row += [f"{cases[key][p] / cases[key][o]:.2f}" if o in cases[key] and p in cases[key] else ""
                        for o, p in ratio_columns]
                out.write("| " + " | ".join(row) + " |\n")


def first_number(size):
    for part in size.split("/"):
        if part.isdigit():
            return int(part)
    return None


def draw_charts(cases, variant, directory):
    """One PNG per family: a panel per operation, the ratio against each peer over the sizes."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    from matplotlib.ticker import FuncFormatter, LogLocator

    os.makedirs(directory, exist_ok=True)
    operations = defaultdict(dict)  # family -> operation -> {key: impls}
    for key, impls in cases.items():
        family, operation = key[0].split("/", 1)
        if first_number(key[1]) is not None:
            operations[family].setdefault(operation, {})[key] = impls
    written = []
    for family, ops in sorted(operations.items()):
        names = sorted(ops)
        columns = min(3, len(names))
        rows = (len(names) + columns - 1) // columns
        fig, axes = plt.subplots(rows, columns, figsize=(max(7.0, 5.2 * columns), 3.6 * rows + 0.6), squeeze=False)
        for ax in axes.flat[len(names):]:
            ax.set_visible(False)
        for ax, operation in zip(axes.flat, names):
            by_key = ops[operation]
            # One colour per peer, its AVX2-held run in the same colour.
            bases = sorted({p[:-len(PEER_AVX2)] if p.endswith(PEER_AVX2) else p
                            for impls in by_key.values() for p in impls if not is_ours(p)})
            peers = bases
            for index, base in enumerate(bases):
                for ours, style in ((OURS, "-"), (AVX2, "--")):
                    points = sorted((first_number(k[1]), impls[p] / impls[ours])
                                    for k, impls in by_key.items() if ours in impls
                                    for p, _ in peers_of(ours, impls) if p in (base, base + PEER_AVX2))
                    if not points:
                        continue
                    label = base if ours == OURS else f"{base} (AVX2) vs our AVX2"
                    ax.plot([x for x, _ in points], [y for _, y in points], style, marker="o", markersize=3,
                            color=f"C{index}", label=label)
            ax.axhline(1.0, color="black", linewidth=0.8)
            ax.set_xscale("log", base=2)
            ax.set_yscale("log", base=2)
            ax.yaxis.set_major_locator(LogLocator(base=2, subs=(1.0, 1.5)))
            ax.yaxis.set_major_formatter(FuncFormatter(lambda y, _: f"{y:.3g}"))
            ax.set_title(operation, fontsize=10)
            ax.set_xlabel("size")
            ax.set_ylabel("peer time / velsig time")
            ax.grid(True, which="both", linewidth=0.3)
            if peers:
                ax.legend(fontsize=7)
        fig.suptitle(f"{family}: velsig on {variant} (solid) against the peers as this processor runs them,\n"
                     "velsig on AVX2 (dashed) against the peers as an AVX2 processor runs them\n"
                     "peer time / velsig time over the sizes; above 1: velsig is faster", fontsize=10)
        fig.tight_layout()
        path = os.path.join(directory, f"{family}.png")
        fig.savefig(path, dpi=110)
        plt.close(fig)
        written.append(path)
    return written


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("results", nargs="+",
                        help="Google Benchmark JSON output; further files (peers run in a process of their own, "
                             "such as convolve_scipy.py's) add their cases")
    parser.add_argument("--charts", metavar="DIR", help="write one chart per family into DIR")
    parser.add_argument("--markdown", metavar="FILE", help="write the medians as a Markdown table")
    args = parser.parse_args()
    times, counters, variant = load(args.results[0])
    for path in args.results[1:]:
        more_times, more_counters, _ = load(path)
        times.update(more_times)
        counters.update(more_counters)
    cases = defaultdict(dict)
    for (key, impl), t in times.items():
        cases[key][impl] = t
    print_report(cases, counters)
    if args.markdown:
        write_markdown(cases, variant, args.markdown)
        print(f"\nmedians: {args.markdown}")
    if args.charts:
        for path in draw_charts(cases, variant, args.charts):
            print(f"chart: {path}")


if __name__ == "__main__":
    main()
