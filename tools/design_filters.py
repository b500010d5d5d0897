#!/usr/bin/python3
"""Designs the constant tables of the 32-band analysis filter bank and of the
96 kHz band split, checks their properties, and writes them as C++ source:
engine/filter_tables_data.h and engine/filter_tables_data.cpp.

    tools/design_filters.py [--tables DIR] [--out DIR]

DIR for --tables holds qmf_nonperfect.txt and qmf_perfect.txt (one header line
starting with '#', then "index coefficient" lines); it defaults to
../shared/etsi-tables beside the source tree. --out defaults to the source
tree's engine/ folder.

Needs Python 3 with Debian's python3-numpy and python3-scipy. Prints what it
measured and exits non-zero, writing nothing, if a table misses a property.
"""

import argparse
import os
import sys
from decimal import Decimal

import numpy as np
from scipy import signal

SOURCE_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

TAPS = 512          # prototype length: 32 bands x 16
BRANCHES = 64       # polyphase components of the prototype (2 x 32 bands)
BRANCH_TAPS = TAPS // BRANCHES

# The perfect-reconstruction prototype's values known to ten digits; the
# refinement holds them, and their mirror images, fixed.
PERFECT_ANCHORS = {
    0: 1.140033171e-10, 1: 7.138742092e-11, 2: -8.358679582e-09,
    3: -2.529296633e-08, 4: -9.130198822e-08, 5: -2.771559989e-07,
    6: -5.746147586e-07, 7: -3.712986243e-07, 255: -1.892151640e-02,
}

PC_TOLERANCE_PERFECT = 3e-11
# The non-perfect prototype's off-lag terms reach 2.04e-8 by design.
PC_TOLERANCE_NONPERFECT = 2.1e-8
SUM_TOLERANCE = 1e-6

DECIMATOR_SUM = 1.0003009   # gain of the decimated core band at low frequencies


class DesignError(Exception):
    pass


def require(condition, what):
    if not condition:
        raise DesignError(what)


# ---------------------------------------------------------------- prototypes

def read_table(path, count):
    """Returns the coefficient column of a table file as written (strings)."""
    texts = []
    with open(path, encoding="ascii") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            index, value = line.split()
            require(int(index) == len(texts), f"{path}: index {index} out of order")
            float(value)
            texts.append(value)
    require(len(texts) == count, f"{path}: {len(texts)} entries, expected {count}")
    return texts


def modulation_signs():
    """(-1)^floor(i/64): turns the stored arrangement into the low-pass."""
    return np.array([-1.0 if (i // 64) % 2 else 1.0 for i in range(TAPS)])


def power_complementary_terms(h):
    """For k = 0..31 and lags 0..7, the sum of the autocorrelations of the
    polyphase components k and k + 32 of the low-pass h. A perfect-
    reconstruction cosine-modulated bank needs a constant at lag 0 and zeros
    elsewhere."""
    g = h.reshape(BRANCH_TAPS, BRANCHES).T          # g[k, n] = h[k + 64 n]
    r = np.zeros((BRANCHES // 2, BRANCH_TAPS))
    for k in range(BRANCHES // 2):
        for lag in range(BRANCH_TAPS):
            for c in (k, k + BRANCHES // 2):
                r[k, lag] += np.dot(g[c, :BRANCH_TAPS - lag], g[c, lag:])
    return r


def prototype_figures(stored):
    h = stored * modulation_signs()
    r = power_complementary_terms(h)
    return {
        "antisymmetry": np.max(np.abs(stored + stored[::-1])),
        "symmetry": np.max(np.abs(h - h[::-1])),
        "sum error": abs(h.sum() - 1.0),
        "lag-0 constant": r[:, 0].mean(),
        "lag-0 deviation": np.max(np.abs(r[:, 0] - r[:, 0].mean())),
        "other lags": np.max(np.abs(r[:, 1:])),
    }


def check_prototype(name, stored, pc_tolerance):
    fig = prototype_figures(stored)
    print(f"{name}: entry 511-i + entry i at most {fig['antisymmetry']:.3g}, "
          f"sum - 1 = {fig['sum error']:.3g}, lag-0 constant {fig['lag-0 constant']:.10g} "
          f"(deviation {fig['lag-0 deviation']:.3g}), other lags at most {fig['other lags']:.3g}")
    require(fig["antisymmetry"] == 0.0, f"{name}: not antisymmetric")
    require(fig["sum error"] <= SUM_TOLERANCE, f"{name}: sum off by {fig['sum error']:.3g}")
    require(fig["lag-0 deviation"] <= pc_tolerance and fig["other lags"] <= pc_tolerance,
            f"{name}: power-complementary condition missed")


def half_unit_of_last_digit(text):
    """Half a unit in the last written digit of a value given to 8 digits."""
    d = Decimal(text)
    return float(Decimal(1).scaleb(d.adjusted() - 7)) / 2


def refine_perfect_prototype(texts):
    """Corrects the 8-digit perfect-reconstruction prototype so that it meets
    the power-complementary equations to rounding level.

    The unknowns are the 256 values of the symmetric half of the low-pass and
    the lag-0 constant. Each Gauss-Newton step takes the least-squares
    smallest correction of the quadratic equations, measured in units of the
    data's own rounding (half a unit in the 8th digit), so that every value
    moves about as little as its written precision allows. The anchored
    values stay fixed."""
    data = np.array([float(t) for t in texts])
    signs = modulation_signs()
    half = TAPS // 2
    x = (data * signs)[:half].copy()
    scale = np.array([half_unit_of_last_digit(t) for t in texts[:half]])
    for index, value in PERFECT_ANCHORS.items():
        require(abs(value - data[index]) <= half_unit_of_last_digit(texts[index]),
                f"perfect prototype: anchor {index} does not round to the data")
        x[index] = value * signs[index]
        scale[index] = 0.0
    constant_scale = 1e-4

    # Components k and 31 - k are each other's time reverses, so pairs
    # k = 0..15 carry all the independent equations.
    pairs = BRANCHES // 4

    def equations(x, constant):
        h = np.concatenate([x, x[::-1]])
        g = h.reshape(BRANCH_TAPS, BRANCHES).T
        values, rows = [], []
        for k in range(pairs):
            for lag in range(BRANCH_TAPS):
                value = 0.0
                row = np.zeros(half + 1)
                for c in (k, k + BRANCHES // 2):
                    comp = g[c]
                    value += np.dot(comp[:BRANCH_TAPS - lag], comp[lag:])
                    for m in range(BRANCH_TAPS):
                        d = (comp[m + lag] if m + lag < BRANCH_TAPS else 0.0) + \
                            (comp[m - lag] if m - lag >= 0 else 0.0)
                        i = c + BRANCHES * m
                        row[min(i, TAPS - 1 - i)] += d
                if lag == 0:
                    value -= constant
                    row[half] = -1.0
                values.append(value)
                rows.append(row)
        return np.array(values), np.array(rows)

    h = np.concatenate([x, x[::-1]])
    constant = power_complementary_terms(h)[:, 0].mean()
    weights = np.concatenate([scale, [constant_scale]])
    for step in range(8):
        f, jac = equations(x, constant)
        print(f"  refinement step {step}: largest equation error {np.max(np.abs(f)):.3g}")
        if np.max(np.abs(f)) < 1e-18:
            break
        a = jac * weights
        norms = np.linalg.norm(a, axis=1)
        s = np.linalg.lstsq(a / norms[:, None], -f / norms, rcond=1e-15)[0]
        dx = weights * s
        x = x + dx[:half]
        constant += dx[half]

    h = np.concatenate([x, x[::-1]])
    refined = h * signs
    change = np.abs(refined - data)
    relative = np.max(change / np.abs(data))
    unit = np.array([2 * half_unit_of_last_digit(t) for t in texts])
    units = np.max(change / unit)
    print(f"  largest change from the 8-digit data: {relative:.3g} relative, "
          f"{units:.3g} units of the 8th digit")
    for index, value in PERFECT_ANCHORS.items():
        require(refined[index] == value and refined[TAPS - 1 - index] == -value,
                f"perfect prototype: anchor {index} moved")
    require(relative < 2e-7, "perfect prototype: refinement moved too far from the data")
    return refined


# ------------------------------------------------------------- cosine table

def qmf_cosine_table():
    """The cosine modulation's factors, each the formula's single-precision
    value (the analysis works in single precision)."""
    values = []
    for k in range(16):
        for i in range(16):
            values.append(np.cos((2 * i + 1) * (2 * k + 1) * np.pi / 64))
    for k in range(16):
        for i in range(16):
            values.append(np.cos(i * (2 * k + 1) * np.pi / 32))
    for k in range(16):
        values.append(0.25 / (2 * np.cos((2 * k + 1) * np.pi / 128)))
    for k in range(16):
        values.append(-0.25 / (2 * np.sin((2 * k + 1) * np.pi / 128)))
    return ["%.9e" % float(np.float32(v)) for v in values]


# ----------------------------------------------------------- band-split FIRs

def magnitude(taps, freqs):
    """|H(f)| by direct summation, f relative to the filter's sampling rate."""
    n = np.arange(len(taps))
    return np.abs(np.exp(-2j * np.pi * np.outer(freqs, n)) @ taps)


def low_pass_figures(taps, pass_edge, stop_edge, point=None):
    gain = taps.sum()
    passband = magnitude(taps, np.linspace(0.0, pass_edge, 8001))
    stopband = magnitude(taps, np.linspace(stop_edge, 0.5, 16001))
    fig = {
        "sum": gain,
        "ripple": np.max(np.abs(passband - gain)),
        "attenuation": -20 * np.log10(np.max(stopband) / gain),
        "symmetry": np.max(np.abs(taps - taps[::-1])),
    }
    if point is not None:
        fig["point"] = -20 * np.log10(magnitude(taps, [point])[0] / gain)
    return fig


def design_decimator():
    # Equiripple; the stopband weight trades passband ripple for attenuation.
    taps = signal.remez(257, [0, 0.229, 0.25, 0.5], [1, 0], weight=[1, 150], fs=1,
                        maxiter=200)
    taps *= DECIMATOR_SUM / taps.sum()
    return taps


def design_interpolator():
    # The stopband weight also sets the attenuation at the core rate's
    # Nyquist frequency (0.25), where the images of the core band begin.
    taps = signal.remez(127, [0, 0.219, 0.26, 0.5], [1, 0], weight=[1, 60], fs=1,
                        maxiter=200)
    taps /= taps.sum()
    return taps


def check_decimator(taps):
    fig = low_pass_figures(taps, 0.229, 0.25)
    print(f"decimationFilter: {len(taps)} taps, sum {fig['sum']:.10g}, centre {taps[128]:.16g}, "
          f"ripple to 0.229 {fig['ripple']:.3g}, at least {fig['attenuation']:.2f} dB down "
          f"from 0.25")
    require(len(taps) == 257 and fig["symmetry"] == 0.0, "decimationFilter: not symmetric")
    require(abs(fig["sum"] - DECIMATOR_SUM) < 1e-9, "decimationFilter: wrong tap sum")
    require(fig["ripple"] <= 0.001, "decimationFilter: passband not flat")
    require(fig["attenuation"] >= 111.0, "decimationFilter: stopband attenuation missed")


def check_interpolator(taps):
    fig = low_pass_figures(taps, 0.219, 0.26, point=0.25)
    even, odd = 2 * taps[0::2].sum(), 2 * taps[1::2].sum()
    print(f"interpolationFilter: {len(taps)} taps, sum {fig['sum']:.16g}, centre {taps[63]:.16g}, "
          f"ripple to 0.219 {fig['ripple']:.3g}, {fig['point']:.2f} dB down at 0.25, at least "
          f"{fig['attenuation']:.2f} dB down from 0.26; branch gains {even:.8f} / {odd:.8f}")
    require(len(taps) == 127 and fig["symmetry"] == 0.0, "interpolationFilter: not symmetric")
    require(abs(fig["sum"] - 1.0) < 1e-12, "interpolationFilter: wrong tap sum")
    require(fig["ripple"] <= 0.001, "interpolationFilter: passband not flat")
    require(30.0 <= fig["point"] <= 34.0, "interpolationFilter: not about 32 dB down at 0.25")
    require(fig["attenuation"] >= 97.0, "interpolationFilter: stopband attenuation missed")


# ------------------------------------------------------------------- output

def exact(values):
    """17 significant digits: each double reads back as itself."""
    texts = ["%.16e" % v for v in values]
    require(all(float(t) == v for t, v in zip(texts, values)), "value does not round-trip")
    return texts


def array_source(name, texts, per_line=4):
    lines = [f"const double {name}[{len(texts)}] = {{"]
    for start in range(0, len(texts), per_line):
        lines.append("    " + ", ".join(texts[start:start + per_line]) + ",")
    lines.append("};")
    return "\n".join(lines) + "\n"


HEADER = """\
// Generated by tools/design_filters.py; do not edit by hand, run the tool.
//
// Constant tables of the 32-band analysis filter bank and of the 96 kHz
// band split.
#pragma once

// Factors of the fast cosine modulation: 16 x 16 for the odd sums, 16 x 16
// for the even sums, then 16 + 16 output scalings (single-precision values).
extern const double qmfCosineTable[544];

// 512-tap prototypes in the standard's arrangement: entry 511 - i is the
// negative of entry i, and entry i * (-1)^(i / 64) is a symmetric low-pass
// summing to 1. The first is the standard's non-perfect-reconstruction
// prototype (FILTS 0); the second reconstructs perfectly (FILTS 1).
extern const double nonPerfectPrototype[512];
extern const double perfectPrototype[512];

// Linear-phase low-pass filters of the band split, at the input rate:
// the decimator to the core rate and the interpolator back from it (the
// latter applied as two polyphase branches with a gain of 2).
extern const double decimationFilter[257];
extern const double interpolationFilter[127];
"""


def write_sources(out_dir, tables):
    source = ['// Generated by tools/design_filters.py; do not edit by hand, run the tool.\n'
              '#include "engine/filter_tables_data.h"\n']
    for name, texts in tables:
        source.append(array_source(name, texts))
    with open(os.path.join(out_dir, "filter_tables_data.h"), "w", encoding="ascii") as f:
        f.write(HEADER)
    with open(os.path.join(out_dir, "filter_tables_data.cpp"), "w", encoding="ascii") as f:
        f.write("\n".join(source))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tables", default=os.path.join(SOURCE_ROOT, "..", "shared",
                                                         "etsi-tables"))
    parser.add_argument("--out", default=os.path.join(SOURCE_ROOT, "engine"))
    args = parser.parse_args()

    try:
        cosine = qmf_cosine_table()

        nonperfect_texts = read_table(os.path.join(args.tables, "qmf_nonperfect.txt"), TAPS)
        check_prototype("nonPerfectPrototype", np.array([float(t) for t in nonperfect_texts]),
                        PC_TOLERANCE_NONPERFECT)

        perfect_texts = read_table(os.path.join(args.tables, "qmf_perfect.txt"), TAPS)
        print("perfect prototype, 8-digit data:")
        fig = prototype_figures(np.array([float(t) for t in perfect_texts]))
        print(f"  lag-0 deviation {fig['lag-0 deviation']:.3g}, other lags at most "
              f"{fig['other lags']:.3g}")
        perfect = refine_perfect_prototype(perfect_texts)
        check_prototype("perfectPrototype", perfect, PC_TOLERANCE_PERFECT)

        decimator = design_decimator()
        check_decimator(decimator)
        interpolator = design_interpolator()
        check_interpolator(interpolator)

        tables = [
            ("qmfCosineTable", cosine),
            ("nonPerfectPrototype", nonperfect_texts),
            ("perfectPrototype", exact(perfect)),
            ("decimationFilter", exact(decimator)),
            ("interpolationFilter", exact(interpolator)),
        ]
    except (DesignError, OSError, ValueError) as error:
        print(f"design_filters: {error}", file=sys.stderr)
        return 1

    write_sources(args.out, tables)
    print(f"wrote {os.path.join(args.out, 'filter_tables_data.h')} and .cpp")
    return 0


if __name__ == "__main__":
    sys.exit(main())
