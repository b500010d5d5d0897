#!/usr/bin/python3
"""Generates the encoder's coding tables and the built-in Huffman book data.

Reads the numbers of ETSI TS 102 114 from the etsi-tables folder and writes

  Tables/LPC_VQB.tbl, Tables/LPC_VQT.tbl    prediction-coefficient codebook
                                            (bottom: the standard's 4096 x 4
                                            vectors, Q13; top: our own)
  Tables/HIF_IB16.tbl, Tables/HIF_IT16.tbl  high-frequency codebook (bottom:
                                            the standard's 1024 x 32 vectors,
                                            Q4 packed; top: our own)
  Tables/V3.BLK .. Tables/V25.BLK           block-code weights
  Tables/Fsmpl.tbl, BitRate.tbl, RMS6bit.dat, RMS7bit.dat, JScale.tbl,
  ABITS.tbl, StepSizeLossy.tbl, StepSizeLossLess.tbl   one-column tables
  engine/huffman_books_data.h, engine/huffman_books_data.cpp

then reads every written file back and checks it against the standard's
numbers; any mismatch stops the generator with exit code 1.

The top levels of the two codebooks are designed here: block t of the top
level stands for the B/T consecutive bottom entries t*(B/T) ..; its entry is
trained on synthetic search targets so that "nearest top entry, then the
nearest entry of its block" finds the exhaustive best as often as possible.
The training is seeded and its products do not depend on the installed
BLAS, so every run writes the same bytes.

Usage (needs Debian's python3-numpy and python3-scipy, hence /usr/bin/python3):

  tools/gen_tables.py                 write all files into the repository
  tools/gen_tables.py --check         regenerate into a temporary folder and
                                      compare byte for byte with the files in
                                      the repository; exit 1 on a difference
  tools/gen_tables.py --measure       also report, for the written codebooks,
                                      how often the two-level search returns
                                      the exhaustive best and its error ratio
  tools/gen_tables.py --sweep         train and measure other top-level sizes
                                      (nothing of them is written)

Options: --etsi DIR (default: ../shared/etsi-tables beside the repository),
--out DIR (default: the repository root).
"""

import os

# The training's products avoid BLAS (see inner_products); whatever numpy
# still hands to a BLAS runs on one thread, in one order.
for _var in ("OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ[_var] = "1"

import argparse
import filecmp
import sys
import tempfile
from fractions import Fraction

import numpy as np
import scipy.signal

REPO_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_ETSI = os.path.join(os.path.dirname(REPO_ROOT), "shared", "etsi-tables")


class TableError(Exception):
    pass


def require(condition, message):
    if not condition:
        raise TableError(message)


# ---------------------------------------------------------------------------
# Reading the standard's numbers

def read_rows(path):
    """Data lines of an etsi-tables file as lists of words (header skipped)."""
    rows = []
    with open(path, encoding="ascii") as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith("#"):
                rows.append(line.split())
    return rows


def read_matrix(path, count, dim):
    rows = read_rows(path)
    require(len(rows) == count, f"{path}: {len(rows)} rows, expected {count}")
    values = np.array([[int(w) for w in r] for r in rows], dtype=np.int64)
    require(values.shape == (count, dim), f"{path}: expected {count} x {dim} values")
    return values


def read_indexed(path, count, column=1):
    """Rows 'index value ...' in index order; returns the value words."""
    rows = read_rows(path)
    require(len(rows) == count, f"{path}: {len(rows)} rows, expected {count}")
    for i, r in enumerate(rows):
        require(int(r[0]) == i, f"{path}: row {i} has index {r[0]}")
    return [r[column] for r in rows]


# Built-in book sets: (C array, books, levels, comment for the declaration).
BOOK_SETS = [
    ("tmodeBookData", ["A4", "B4", "C4"], 4, "A4, B4, C4"),
    ("abitsBookData", ["A12", "B12", "C12", "D12", "E12"], 12, "A12..E12"),
    ("scaleBookData", ["SA129", "SB129", "SC129", "SD129", "SE129"], 129,
     "SA129..SE129"),
    ("quantBookData1", ["A3"], 3, "A3 (ABITS 1)"),
    ("quantBookData2", ["A5", "B5", "C5"], 5, "A5 B5 C5"),
    ("quantBookData3", ["A7", "B7", "C7"], 7, "A7..C7"),
    ("quantBookData4", ["A9", "B9", "C9"], 9, "A9..C9"),
    ("quantBookData5", ["A13", "B13", "C13"], 13, "A13..C13"),
    ("quantBookData6", [c + "17" for c in "ABCDEFG"], 17, "A17..G17"),
    ("quantBookData7", [c + "25" for c in "ABCDEFG"], 25, "A25..G25"),
    ("quantBookData8", [c + "33" for c in "ABCDEFG"], 33, "A33..G33"),
    ("quantBookData9", [c + "65" for c in "ABCDEFG"], 65, "A65..G65"),
    ("quantBookData10", [c + "129" for c in "ABCDEFG"], 129, "A129..G129"),
]


def read_book(etsi, name, levels):
    """A Huffman book as a list of (length, code string) by alphabet entry."""
    path = os.path.join(etsi, "huffman", name + ".txt")
    rows = read_rows(path)
    require(len(rows) == levels, f"{path}: {len(rows)} entries, expected {levels}")
    book = []
    for e, r in enumerate(rows):
        require(len(r) == 4 and int(r[0]) == e, f"{path}: bad entry line {r}")
        length, code = int(r[2]), r[3]
        require(len(code) == length and set(code) <= {"0", "1"},
                f"{path}: entry {e}: code {code} does not have length {length}")
        book.append((length, code))
    return book


def check_prefix_code(name, book):
    """A complete prefix code: Kraft sum exactly 1, distinct, prefix-free."""
    codes = [c for _, c in book]
    require(all(1 <= len(c) <= 31 for c in codes), f"{name}: code length out of range")
    kraft = sum(Fraction(1, 2 ** len(c)) for c in codes)
    require(kraft == 1, f"{name}: Kraft sum {kraft}, not 1")
    require(len(set(codes)) == len(codes), f"{name}: code words not distinct")
    ordered = sorted(codes)
    # In lexicographic order a prefix sorts directly before some word it
    # prefixes, so neighbours suffice.
    for a, b in zip(ordered, ordered[1:]):
        require(not b.startswith(a), f"{name}: {a} is a prefix of {b}")


# ---------------------------------------------------------------------------
# Writing

def write_text(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write(text)


def codebook_text(values, shift, packed):
    """Codebook file: header 'k D packing s', then one entry per line."""
    count, dim = values.shape
    k = count.bit_length() - 1
    require(1 << k == count, "codebook size must be a power of two")
    lines = [f"{k} {dim} {2 if packed else 1} {shift}"]
    for entry in values:
        if packed:
            require(dim % 2 == 0, "packed codebook needs an even dimension")
            require(all(-128 <= v <= 127 for v in entry), "value exceeds 8 bits")
            # Value 2i in the low byte, value 2i+1 in the second, each as a
            # two's complement byte.
            words = [(int(entry[i]) & 0xFF) | ((int(entry[i + 1]) & 0xFF) << 8)
                     for i in range(0, dim, 2)]
        else:
            words = [int(v) for v in entry]
        lines.append(" ".join(str(w) for w in words))
    return "\n".join(lines) + "\n"


def block_code_text(levels, count=4):
    # The first sample is the least significant base-L digit of the code.
    bits = (levels ** count - 1).bit_length()
    lines = [f"{count} {levels} {bits}"]
    for k in range(count):
        lines.append(" ".join(str(j * levels ** k) for j in range(levels)))
    return "\n".join(lines) + "\n"


def scale_table_text(rows, exponent):
    """One-column table: header 'rows exponent', then one number per row."""
    return f"{len(rows)} {exponent}\n" + "".join(f"{r}\n" for r in rows)


BLOCK_LEVELS = [3, 5, 7, 9, 13, 17, 25]
BLOCK_BITS = {3: 7, 5: 10, 7: 12, 9: 13, 13: 15, 17: 17, 25: 19}

HUFFMAN_BANNER = """\
// Generated by tools/gen_tables.py from the code tables of ETSI TS 102 114.
// Do not edit by hand: change the generator and run it again.
"""


def huffman_header_text():
    width = max(len(f"extern const int32_t {a}[{len(b)} * 2 * {lv}];")
                for a, b, lv, _ in BOOK_SETS)
    out = [HUFFMAN_BANNER.rstrip("\n"),
           "//",
           "// The built-in Huffman books, one array per book set. A set's data are",
           "// its books one after another; a book is `levels` code lengths followed",
           "// by `levels` code words, entry e of both belonging to alphabet index e.",
           "// A code word holds the code in its low `length` bits, the first",
           "// transmitted bit most significant.",
           "#pragma once",
           "",
           "#include <cstdint>",
           ""]
    for array, books, levels, comment in BOOK_SETS:
        decl = f"extern const int32_t {array}[{len(books)} * 2 * {levels}];"
        out.append(f"{decl:<{width}}  // {comment}")
    return "\n".join(out) + "\n"


def huffman_source_text(etsi):
    out = [HUFFMAN_BANNER, '#include "engine/huffman_books_data.h"', ""]
    for array, books, levels, comment in BOOK_SETS:
        out.append(f"// {comment}")
        out.append(f"const int32_t {array}[{len(books)} * 2 * {levels}] = {{")
        for name in books:
            book = read_book(etsi, name, levels)
            check_prefix_code(name, book)
            out.append(f"    // {name}: code lengths")
            for s in range(0, levels, 16):
                out.append("    " + " ".join(f"{l}," for l, _ in book[s:s + 16]))
            out.append(f"    // {name}: code words")
            for s in range(0, levels, 8):
                out.append("    " + " ".join(f"0x{int(c, 2):04X},"
                                             for _, c in book[s:s + 8]))
        out.append("};")
        out.append("")
    return "\n".join(out)


# ---------------------------------------------------------------------------
# Search targets

def levinson4(y):
    """Order-4 prediction coefficients of windows y (N x n), in float32 like
    the encoder: c0..c3 multiply the samples 1..4 steps back."""
    y = y.astype(np.float32)
    n = y.shape[1]
    r = np.stack([np.sum(y[:, :n - k].astype(np.float64) * y[:, k:], axis=1)
                  for k in range(5)], axis=1).astype(np.float32)
    c = np.zeros((len(y), 4), np.float32)
    e = r[:, 0].copy()
    for i in range(4):
        live = e > 0      # a window whose error reached 0 keeps its coefficients
        acc = r[:, i + 1].copy()
        for j in range(i):
            acc = acc - c[:, j] * r[:, i - j]
        k = np.where(live, acc / np.where(live, e, np.float32(1)), np.float32(0))
        old = c.copy()
        c[:, i] = np.where(live, k, old[:, i])
        for j in range(i):
            c[:, j] = np.where(live, old[:, j] - k * old[:, i - 1 - j], old[:, j])
        e = np.where(live, e * (np.float32(1) - k * k), e)
    return c.astype(np.float64)


def lpc_targets(rng, count, with_windows=False):
    """Coefficient vectors of short windows (16, 32 or 36 values) of AR(2..4)
    processes, band-pass noise, and tones plus noise; with the windows when
    asked."""
    windows = []
    lengths = []
    while len(windows) < count:
        n = int(rng.choice([16, 32, 36]))
        total = n + 200            # lead-in so the filters have settled
        kind = int(rng.integers(3))
        if kind == 0:
            order = int(rng.integers(2, 5))
            poles = []
            while len(poles) < order:
                radius = rng.uniform(0.3, 0.98)
                if order - len(poles) >= 2 and rng.random() < 0.7:
                    angle = rng.uniform(0, np.pi)
                    poles += [radius * np.exp(1j * angle), radius * np.exp(-1j * angle)]
                else:
                    poles.append(radius * rng.choice([-1.0, 1.0]))
            x = scipy.signal.lfilter([1.0], np.real(np.poly(poles)),
                                     rng.standard_normal(total))
        elif kind == 1:
            order = int(rng.integers(1, 4))
            low = rng.uniform(0.01, 0.9)
            high = min(0.99, low + rng.uniform(0.02, 0.4))
            b, a = scipy.signal.butter(order, [low, high], "bandpass")
            x = scipy.signal.lfilter(b, a, rng.standard_normal(total))
        else:
            t = np.arange(total)
            x = np.zeros(total)
            for _ in range(int(rng.integers(1, 4))):
                x += rng.uniform(0.2, 1.0) * np.cos(rng.uniform(0, np.pi) * t
                                                    + rng.uniform(0, 2 * np.pi))
            x += rng.standard_normal(total) * 10 ** (-rng.uniform(0, 40) / 20)
        y = x[-n:]
        if not np.any(y):
            continue
        windows.append(y)
        lengths.append(n)
    lengths = np.array(lengths)
    out = np.zeros((count, 4))
    for n in np.unique(lengths):
        sel = np.where(lengths == n)[0]
        out[sel] = levinson4(np.stack([windows[i] for i in sel]))
    return (out, windows) if with_windows else out


def residual_energy(window, c):
    """Prediction error energy over the window's samples after its first four."""
    y = np.asarray(window)
    prediction = sum(c[j] * y[3 - j:len(y) - 1 - j] for j in range(4))
    return float(np.sum((y[4:] - prediction) ** 2))


def hf_targets(rng, count, m):
    """Vectors of m values divided by their rms: white noise, one or two
    tones with a little noise, and exponentially decaying noise or tones."""
    t = np.arange(m)
    out = np.zeros((count, m))
    for i in range(count):
        kind = int(rng.integers(3))
        if kind == 0:
            v = rng.standard_normal(m)
        elif kind == 1:
            v = np.zeros(m)
            for _ in range(int(rng.integers(1, 3))):
                v += rng.uniform(0.3, 1.0) * np.cos(rng.uniform(0, np.pi) * t
                                                    + rng.uniform(0, 2 * np.pi))
            v += 0.1 * rng.standard_normal(m)
        else:
            rate = rng.uniform(0.02, 0.5)
            if rng.random() < 0.5:
                base = rng.standard_normal(m)
            else:
                base = np.cos(rng.uniform(0, np.pi) * t + rng.uniform(0, 2 * np.pi))
            v = base * np.exp(-rate * t)
        out[i] = v / np.sqrt(np.mean(v * v))
    return out


# Seeds: training and measuring targets are drawn apart.
LPC_TRAIN_SEED, LPC_MEASURE_SEED = 104, 1104
HF_TRAIN_SEED, HF_MEASURE_SEED = 115, 1115
LPC_TRAIN_COUNT, HF_TRAIN_COUNT = 40000, 20000
LPC_MEASURE_COUNT, HF_MEASURE_COUNT = 20000, 10000
HF_LENGTHS = (8, 16, 32)


# ---------------------------------------------------------------------------
# Searches and the top-level design

# Products go through numpy's own einsum loops rather than the BLAS that
# happens to be installed, so every machine sums in the same order.
def inner_products(x, entries):
    return np.einsum("ni,ti->nt", x, entries)


def squared_distances(x, entries):
    return np.maximum((x * x).sum(1)[:, None] - 2.0 * inner_products(x, entries)
                      + (entries * entries).sum(1)[None, :], 0.0)


def exhaustive_search(x, bottom, m):
    index = np.empty(len(x), np.int64)
    dist = np.empty(len(x))
    for s in range(0, len(x), 2000):
        d = squared_distances(x[s:s + 2000], bottom[:, :m])
        j = d.argmin(1)     # first of equal distances, like the encoder
        index[s:s + 2000] = j
        dist[s:s + 2000] = d[np.arange(len(j)), j]
    return index, dist


def two_level_search(x, top, bottom, m):
    blocks = len(top)
    size = len(bottom) // blocks
    winner = squared_distances(x, top[:, :m]).argmin(1)
    index = np.empty(len(x), np.int64)
    dist = np.empty(len(x))
    for t in range(blocks):
        sel = np.where(winner == t)[0]
        if len(sel) == 0:
            continue
        d = squared_distances(x[sel], bottom[t * size:(t + 1) * size, :m])
        j = d.argmin(1)
        index[sel] = t * size + j
        dist[sel] = d[np.arange(len(sel)), j]
    return index, dist


def block_minima(x, bottom, blocks, m):
    """N x T: the distance of each target to the nearest entry of each block."""
    size = len(bottom) // blocks
    out = np.empty((len(x), blocks))
    for s in range(0, len(x), 2000):
        d = squared_distances(x[s:s + 2000], bottom[:, :m])
        out[s:s + 2000] = d.reshape(len(d), blocks, size).min(2)
    return out


def design_top(bottom, blocks, training, eps, tau_start, tau_end, rate, steps=150):
    """Top entries for blocks of B/T consecutive bottom entries.

    Starts from the block centroids and minimises, by Adam, the expected
    cost of a soft (softmax over -distance/tau) choice of the top entry, tau
    shrinking towards the hard choice. The cost of choosing block t for a
    target is 1 when it misses the exhaustive best plus log of the distance
    ratio, so both the miss rate and the size of a miss count.
    training: list of (targets, m)."""
    dim = bottom.shape[1]
    top = bottom.reshape(blocks, -1, dim).mean(1)
    groups = []
    for x, m in training:
        dmin = block_minima(x, bottom, blocks, m)
        best = dmin.min(1, keepdims=True)
        cost = (dmin > best * (1 + 1e-9) + 1e-12).astype(float) \
            + np.log((dmin + eps) / (best + eps))
        groups.append((x, m, cost))
    first = np.zeros_like(top)
    second = np.zeros_like(top)
    beta1, beta2 = 0.9, 0.999
    for step in range(steps):
        tau = tau_start * (tau_end / tau_start) ** (step / (steps - 1))
        grad = np.zeros_like(top)
        for x, m, cost in groups:
            head = top[:, :m]
            # -|x - r|^2 without the |x|^2 that the softmax cancels anyway
            logits = (2.0 * inner_products(x, head) - (head * head).sum(1)[None, :]) / tau
            logits -= logits.max(1, keepdims=True)
            p = np.exp(logits)
            p /= p.sum(1, keepdims=True)
            expected = (p * cost).sum(1, keepdims=True)
            w = p * (cost - expected) * (2.0 / tau / len(x))
            grad[:, :m] += np.einsum("nt,ni->ti", w, x) - w.sum(0)[:, None] * head
        first = beta1 * first + (1 - beta1) * grad
        second = beta2 * second + (1 - beta2) * grad * grad
        top -= rate * (first / (1 - beta1 ** (step + 1))) / (
            np.sqrt(second / (1 - beta2 ** (step + 1))) + 1e-12)
        # Snapping to a grid far finer than the files' keeps a last-bit
        # difference in some sum from growing over the steps.
        top = np.rint(top * 2.0 ** 20) / 2.0 ** 20
    return top


def design_lpc_top(bottom_q13, blocks, training):
    top = design_top(bottom_q13 / 8192.0, blocks, [(training, 4)],
                     eps=1e-4, tau_start=0.05, tau_end=0.002, rate=0.003)
    return np.rint(top * 8192.0).astype(np.int64)


def design_hf_top(bottom_q4, blocks, training):
    top = design_top(bottom_q4 / 16.0, blocks, training,
                     eps=1e-3, tau_start=1.0, tau_end=0.05, rate=0.01)
    return np.clip(np.rint(top * 16.0), -128, 127).astype(np.int64)


# The chosen top-level sizes. The standard's prediction book falls into 64
# runs of 64 consecutive, mutually close vectors; one top entry per run is
# both the fastest split (T + B/T smallest) and the most accurate one of all
# T > 1 measured (see --sweep): about 85 % of its searches find the
# exhaustive best, and a miss costs 0.2 dB of prediction residual on
# average. The high-frequency runs overlap much more: with 32 top entries
# only about 60 % of the searches find the exhaustive best (0.2 to 0.5 dB
# more distortion). That book serves only the few subbands above VQSUB, so
# its search is kept exhaustive: one top entry, one block of 1024.
LPC_TOP = 64
HF_TOP = 1


def lpc_training():
    return lpc_targets(np.random.default_rng(LPC_TRAIN_SEED), LPC_TRAIN_COUNT)


def hf_training():
    rng = np.random.default_rng(HF_TRAIN_SEED)
    return [(hf_targets(rng, HF_TRAIN_COUNT, m), m) for m in HF_LENGTHS]


# ---------------------------------------------------------------------------
# Reading our own files back (as the encoder's loaders do)

def load_codebook(path):
    with open(path, encoding="ascii") as f:
        words = f.read().split()
    k, dim, packing, shift = (int(w) for w in words[:4])
    count = 1 << k
    ints = [int(w) for w in words[4:]]
    if packing == 2:
        require(len(ints) == count * dim // 2, f"{path}: {len(ints)} integers")
        raw = []
        for w in ints:
            for byte in (w & 0xFF, (w >> 8) & 0xFF):
                raw.append(byte - 256 if byte >= 128 else byte)
    else:
        require(len(ints) == count * dim, f"{path}: {len(ints)} integers")
        raw = ints
    raw = np.array(raw, np.int64).reshape(count, dim)
    values = raw.astype(np.float32) / np.float32(2.0 ** shift)
    return raw, values, shift


def load_block_code(path):
    with open(path, encoding="ascii") as f:
        words = [int(w) for w in f.read().split()]
    count, levels, bits = words[:3]
    weights = words[3:]
    require(len(weights) == count * levels, f"{path}: {len(weights)} weights")
    return count, levels, bits, weights


def block_code(table, values):
    count, levels, _, weights = table
    h = (levels - 1) // 2
    return sum(weights[k * levels + max(-h, min(h, v)) + h] for k, v in enumerate(values))


def load_scale_table(path):
    """Rows as the encoder's loader sees them: text -> float32, divided by
    2^e in float32. Also returns the exact row texts."""
    with open(path, encoding="ascii") as f:
        lines = f.read().split("\n")
    head = lines[0].split()
    rows, exponent = int(head[0]), float(head[1])
    texts = [w for w in " ".join(lines[1:]).split()]
    require(len(texts) == rows, f"{path}: {len(texts)} rows, header says {rows}")
    divisor = np.float32(2.0 ** exponent)
    values = [np.float32(np.float32(t) / divisor) for t in texts]
    return texts, exponent, values


def nearest_float32(q):
    """The single-precision number nearest to the rational q."""
    f = np.float32(float(q))
    candidates = [f, np.nextafter(f, np.float32(np.inf)), np.nextafter(f, np.float32(-np.inf))]
    return min(candidates, key=lambda c: abs(Fraction(float(c)) - q))


def check_scale_table(path, intended, exponent):
    """Each row must read back as the float nearest to its intended value;
    integer rows must be exact in single precision."""
    texts, e, values = load_scale_table(path)
    require(e == exponent, f"{path}: exponent {e}, expected {exponent}")
    require(len(values) == len(intended), f"{path}: {len(values)} rows")
    for i, (text, got, want) in enumerate(zip(texts, values, intended)):
        want = Fraction(want)
        if Fraction(text).denominator == 1:
            require(abs(int(text)) < 2 ** 24,
                    f"{path}: row {i}: {text} is not exact in single precision")
            require(Fraction(float(np.float32(text))) == Fraction(text),
                    f"{path}: row {i}: {text} does not read back exactly")
        require(np.float32(got) == nearest_float32(want),
                f"{path}: row {i}: reads back as {got!r}, expected {float(want)!r}")
        if (want.denominator & (want.denominator - 1)) == 0:   # a dyadic value
            require(Fraction(float(got)) == want,
                    f"{path}: row {i}: {got!r} is not exactly {want}")
    return values


def parse_cpp_arrays(text):
    arrays = {}
    body = None
    name = None
    for line in text.split("\n"):
        line = line.split("//")[0].strip()
        if not line:
            continue
        if line.startswith("const int32_t"):
            name = line.split()[2].split("[")[0]
            body = []
        elif line.startswith("};"):
            arrays[name] = body
            body = None
        elif body is not None:
            body += [int(w, 0) for w in line.replace(",", " ").split()]
    return arrays


# ---------------------------------------------------------------------------
# Generation

def tables_of(etsi):
    """Everything the generator writes, as {relative path: text}."""
    files = {}
    # The cheap files first, so that bad input stops the run before the
    # codebook training.
    files["engine/huffman_books_data.h"] = huffman_header_text()
    files["engine/huffman_books_data.cpp"] = huffman_source_text(etsi)

    for levels in BLOCK_LEVELS:
        files[f"Tables/V{levels}.BLK"] = block_code_text(levels)

    rates = read_indexed(os.path.join(etsi, "sample_rates.txt"), 16)
    files["Tables/Fsmpl.tbl"] = scale_table_text([int(r) for r in rates], 0)
    files["Tables/BitRate.tbl"] = scale_table_text(bit_rate_rows(etsi), 0)
    for bits, count in ((6, 64), (7, 128)):
        rms = read_indexed(os.path.join(etsi, f"scale_factor_{bits}bit.txt"), count)
        files[f"Tables/RMS{bits}bit.dat"] = scale_table_text([int(r) for r in rms], 0)
    joint = read_indexed(os.path.join(etsi, "joint_scale_factors.txt"), 129, column=2)
    files["Tables/JScale.tbl"] = scale_table_text([int(j) for j in joint], 17)
    files["Tables/ABITS.tbl"] = scale_table_text(list(range(27)), 0)
    for name, src in (("StepSizeLossy", "step_size_lossy"),
                      ("StepSizeLossLess", "step_size_lossless")):
        steps = read_indexed(os.path.join(etsi, src + ".txt"), 27)
        files[f"Tables/{name}.tbl"] = scale_table_text([int(s) for s in steps], 22)

    adpcm = read_matrix(os.path.join(etsi, "adpcm_vq.txt"), 4096, 4)
    hf = read_matrix(os.path.join(etsi, "hf_vq.txt"), 1024, 32)
    files["Tables/LPC_VQB.tbl"] = codebook_text(adpcm, 13, packed=False)
    files["Tables/HIF_IB16.tbl"] = codebook_text(hf, 4, packed=True)
    files["Tables/LPC_VQT.tbl"] = codebook_text(
        design_lpc_top(adpcm, LPC_TOP, lpc_training()), 13, packed=False)
    files["Tables/HIF_IT16.tbl"] = codebook_text(
        design_hf_top(hf, HF_TOP, hf_training()), 4, packed=True)
    return files


def bit_rate_rows(etsi):
    """kbit/s by RATE code; the open, variable and lossless codes get 0 so
    that no bit rate looks them up."""
    rows = []
    for word in read_indexed(os.path.join(etsi, "bit_rates.txt"), 32):
        if word in ("open", "variable", "lossless"):
            rows.append("0")
            continue
        kbit = Fraction(int(word), 1000)
        rows.append(str(kbit.numerator) if kbit.denominator == 1
                    else f"{float(kbit):.10g}")
    return rows


def verify(out, etsi):
    """Reads the written files back and checks them against the standard."""
    t = lambda rel: os.path.join(out, rel)
    adpcm = read_matrix(os.path.join(etsi, "adpcm_vq.txt"), 4096, 4)
    hf = read_matrix(os.path.join(etsi, "hf_vq.txt"), 1024, 32)
    for bottom_file, top_file, want, blocks, shift in (
            ("Tables/LPC_VQB.tbl", "Tables/LPC_VQT.tbl", adpcm, LPC_TOP, 13),
            ("Tables/HIF_IB16.tbl", "Tables/HIF_IT16.tbl", hf, HF_TOP, 4)):
        raw, values, s = load_codebook(t(bottom_file))
        require(s == shift and np.array_equal(raw, want),
                f"{bottom_file}: values differ from the standard's")
        require(np.array_equal(values.astype(np.float64), want / 2.0 ** shift),
                f"{bottom_file}: values are not exact in single precision")
        top_raw, _, _ = load_codebook(t(top_file))
        require(top_raw.shape == (blocks, want.shape[1]),
                f"{top_file}: {top_raw.shape}, expected {blocks} x {want.shape[1]}")
        require(len(want) % blocks == 0, f"{top_file}: count does not divide the bottom")

    with open(t("Tables/HIF_IB16.tbl"), encoding="ascii") as f:
        words = f.read().split()
    require(words[:4] == ["10", "32", "2", "4"] and len(words) == 4 + 1024 * 16,
            "Tables/HIF_IB16.tbl: header or size wrong")
    with open(t("Tables/LPC_VQB.tbl"), encoding="ascii") as f:
        words = f.read().split()
    require(words[:4] == ["12", "4", "1", "13"] and len(words) == 4 + 4096 * 4,
            "Tables/LPC_VQB.tbl: header or size wrong")

    for levels in BLOCK_LEVELS:
        path = t(f"Tables/V{levels}.BLK")
        table = load_block_code(path)
        count, lv, bits, _ = table
        require((count, lv, bits) == (4, levels, BLOCK_BITS[levels]),
                f"{path}: header {count} {lv} {bits}")
        h = (levels - 1) // 2
        seen = set()
        for code in range(levels ** 4):
            digits = [(code // levels ** k) % levels - h for k in range(4)]
            got = block_code(table, digits)
            require(got == code and got < 2 ** bits, f"{path}: {digits} gives {got}")
            seen.add(got)
        require(len(seen) == levels ** 4, f"{path}: codes not distinct")
    v3 = load_block_code(t("Tables/V3.BLK"))
    for values, want in (((0, 0, 0, 0), 40), ((-1, -1, -1, -1), 0),
                         ((1, 1, 1, 1), 80), ((5, 0, 0, 0), 41)):
        require(block_code(v3, values) == want, f"V3.BLK: {values} does not give {want}")

    rates = [int(r) for r in read_indexed(os.path.join(etsi, "sample_rates.txt"), 16)]
    check_scale_table(t("Tables/Fsmpl.tbl"), rates, 0)
    kbit = []
    for word in read_indexed(os.path.join(etsi, "bit_rates.txt"), 32):
        kbit.append(Fraction(0) if not word.isdigit() else Fraction(int(word), 1000))
    got = check_scale_table(t("Tables/BitRate.tbl"), kbit, 0)
    require(got[22] == np.float32(1411.2) and got[16] == np.float32(960),
            "BitRate.tbl: RATE 22 must be 1411.2 and RATE 16 960")
    require(all(v == 0 for v in got[29:]), "BitRate.tbl: RATE 29..31 must be 0")
    for bits, count in ((6, 64), (7, 128)):
        rms = [int(r) for r in read_indexed(
            os.path.join(etsi, f"scale_factor_{bits}bit.txt"), count)]
        check_scale_table(t(f"Tables/RMS{bits}bit.dat"), rms, 0)
    joint = [Fraction(int(j), 2 ** 17) for j in read_indexed(
        os.path.join(etsi, "joint_scale_factors.txt"), 129, column=2)]
    got = check_scale_table(t("Tables/JScale.tbl"), joint, 17)
    require(got[64] == 1.0, "JScale.tbl: row 64 must be 1.0")
    check_scale_table(t("Tables/ABITS.tbl"), list(range(27)), 0)
    for name, src in (("StepSizeLossy", "step_size_lossy"),
                      ("StepSizeLossLess", "step_size_lossless")):
        steps = [Fraction(int(s), 2 ** 22) for s in read_indexed(
            os.path.join(etsi, src + ".txt"), 27)]
        check_scale_table(t(f"Tables/{name}.tbl"), steps, 22)
    lossy = load_scale_table(t("Tables/StepSizeLossy.tbl"))[2]
    require(lossy[1] == np.float32(6710886) / np.float32(2 ** 22),
            "StepSizeLossy.tbl: ABITS 1 must read as 6710886 / 2^22")

    with open(t("engine/huffman_books_data.cpp"), encoding="ascii") as f:
        arrays = parse_cpp_arrays(f.read())
    with open(t("engine/huffman_books_data.h"), encoding="ascii") as f:
        header = f.read()
    require(set(arrays) == {a for a, _, _, _ in BOOK_SETS},
            "huffman_books_data.cpp: unexpected set of arrays")
    for array, books, levels, _ in BOOK_SETS:
        require(f"extern const int32_t {array}[{len(books)} * 2 * {levels}];" in header,
                f"huffman_books_data.h: declaration of {array} missing")
        data = arrays[array]
        require(len(data) == len(books) * 2 * levels, f"{array}: {len(data)} integers")
        for b, name in enumerate(books):
            base = b * 2 * levels
            book = []
            for e, (length, code) in enumerate(read_book(etsi, name, levels)):
                got_len, got_word = data[base + e], data[base + levels + e]
                require(got_len == length and got_word == int(code, 2),
                        f"{array} {name} entry {e}: ({got_len}, {got_word:b}) "
                        f"instead of ({length}, {code})")
                book.append((got_len, format(got_word, f"0{got_len}b")))
            check_prefix_code(f"{array} {name}", book)

    # Known codes: A5 (0, +1, -1) -> 0, 10, 110; A4 -> 0, 10, 110, 111;
    # A12: ABITS 1 -> 0 (1 bit), ABITS 12 -> 0x1F8 (9 bits).
    a5 = arrays["quantBookData2"]
    require([(a5[e], a5[5 + e]) for e in range(3)] == [(1, 0), (2, 2), (3, 6)], "A5 codes")
    a4 = arrays["tmodeBookData"]
    require([(a4[e], a4[4 + e]) for e in range(4)] == [(1, 0), (2, 2), (3, 6), (3, 7)],
            "A4 codes")
    a12 = arrays["abitsBookData"]
    require((a12[0], a12[12]) == (1, 0) and (a12[11], a12[23]) == (9, 0x1F8), "A12 codes")


def generate(out, etsi):
    files = tables_of(etsi)
    for rel, text in files.items():
        write_text(os.path.join(out, rel), text)
    verify(out, etsi)
    return sorted(files)


# ---------------------------------------------------------------------------
# Measuring the searches

def search_figures(x, top, bottom, m):
    """(share with the exhaustive best index, share with an exhaustive best
    distance, mean distance ratio two-level / exhaustive, that mean in dB)."""
    best_index, best_dist = exhaustive_search(x, bottom, m)
    index, dist = two_level_search(x, top, bottom, m)
    same_index = np.mean(index == best_index)
    same_dist = np.mean(dist <= best_dist * (1 + 1e-9) + 1e-12)
    nonzero = best_dist > 1e-12
    ratio = dist[nonzero] / best_dist[nonzero]
    return same_index, same_dist, np.mean(ratio), np.mean(10 * np.log10(ratio))


def report(label, blocks, bottom_count, m, figures):
    same_index, same_dist, ratio, decibels = figures
    print(f"  {label:<10} T={blocks:<4} comparisons {blocks + bottom_count // blocks:>5}"
          f"  m={m:<3} exact index {100 * same_index:5.1f} %"
          f"  exact distance {100 * same_dist:5.1f} %  mean ratio {ratio:.4f}"
          f" ({decibels:+.3f} dB)")


def measure(out):
    print("Two-level search against exhaustive search, on measuring targets "
          "drawn apart from the training targets:")
    _, lpc_bottom, _ = load_codebook(os.path.join(out, "Tables/LPC_VQB.tbl"))
    _, lpc_top, _ = load_codebook(os.path.join(out, "Tables/LPC_VQT.tbl"))
    x, windows = lpc_targets(np.random.default_rng(LPC_MEASURE_SEED), LPC_MEASURE_COUNT,
                             with_windows=True)
    bottom, top = lpc_bottom.astype(np.float64), lpc_top.astype(np.float64)
    centroids = bottom.reshape(len(top), -1, 4).mean(1)
    print(f" prediction codebook ({len(x)} targets)")
    report("written", len(top), len(bottom), 4, search_figures(x, top, bottom, 4))
    report("centroids", len(top), len(bottom), 4, search_figures(x, centroids, bottom, 4))
    # What a miss costs the predictor: its residual energy against that of
    # the exhaustive choice, on the window the coefficients came from.
    best, _ = exhaustive_search(x, bottom, 4)
    chosen, _ = two_level_search(x, top, bottom, 4)
    losses = []
    for i in np.where(best != chosen)[0]:
        exact = residual_energy(windows[i], bottom[best[i]])
        found = residual_energy(windows[i], bottom[chosen[i]])
        if exact > 0 and found > 0:
            losses.append(10 * np.log10(found / exact))
    losses = np.array(losses)
    print(f"  misses: residual energy against the exhaustive choice's "
          f"{np.mean(losses):+.3f} dB on average ({np.mean(losses > 0) * 100:.0f} % "
          f"higher), over all targets {np.sum(losses) / len(x):+.4f} dB")

    _, hf_bottom, _ = load_codebook(os.path.join(out, "Tables/HIF_IB16.tbl"))
    _, hf_top, _ = load_codebook(os.path.join(out, "Tables/HIF_IT16.tbl"))
    bottom, top = hf_bottom.astype(np.float64), hf_top.astype(np.float64)
    centroids = bottom.reshape(len(top), -1, 32).mean(1)
    rng = np.random.default_rng(HF_MEASURE_SEED)
    print(f" high-frequency codebook ({HF_MEASURE_COUNT} targets per length)")
    for m in HF_LENGTHS:
        x = hf_targets(rng, HF_MEASURE_COUNT, m)
        report("written", len(top), len(bottom), m, search_figures(x, top, bottom, m))
        report("centroids", len(top), len(bottom), m,
               search_figures(x, centroids, bottom, m))


def sweep(etsi):
    print("Other top-level sizes, trained the same way (not written):")
    adpcm = read_matrix(os.path.join(etsi, "adpcm_vq.txt"), 4096, 4)
    hf = read_matrix(os.path.join(etsi, "hf_vq.txt"), 1024, 32)
    training = lpc_training()
    x = lpc_targets(np.random.default_rng(LPC_MEASURE_SEED), LPC_MEASURE_COUNT)
    bottom = adpcm / 8192.0
    print(" prediction codebook")
    for blocks in (1, 16, 32, 64, 128, 256):
        top = design_lpc_top(adpcm, blocks, training) / 8192.0
        report("trained", blocks, 4096, 4, search_figures(x, top, bottom, 4))
    training = hf_training()
    rng = np.random.default_rng(HF_MEASURE_SEED)
    targets = [(hf_targets(rng, HF_MEASURE_COUNT, m), m) for m in HF_LENGTHS]
    bottom = hf / 16.0
    print(" high-frequency codebook")
    for blocks in (1, 2, 8, 16, 32, 64, 128):
        top = design_hf_top(hf, blocks, training) / 16.0
        for x, m in targets:
            report("trained", blocks, 1024, m, search_figures(x, top, bottom, m))


def check(out, etsi):
    with tempfile.TemporaryDirectory() as tmp:
        names = generate(tmp, etsi)
        stale = [rel for rel in names
                 if not os.path.isfile(os.path.join(out, rel))
                 or not filecmp.cmp(os.path.join(tmp, rel),
                                    os.path.join(out, rel), shallow=False)]
    for rel in stale:
        if os.path.isfile(os.path.join(out, rel)):
            print(f"differs from a fresh generation: {rel}")
        else:
            print(f"missing: {rel}")
    if stale:
        print("The tables are not current; run tools/gen_tables.py.")
        return 1
    print(f"All {len(names)} generated files are current.")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--etsi", default=DEFAULT_ETSI,
                        help="folder of the standard's tables")
    parser.add_argument("--out", default=REPO_ROOT,
                        help="repository root to write into (or, with --check, to compare)")
    parser.add_argument("--check", action="store_true",
                        help="compare a fresh generation with the repository's files")
    parser.add_argument("--measure", action="store_true",
                        help="report the two-level search figures of the written codebooks")
    parser.add_argument("--sweep", action="store_true",
                        help="train and measure other top-level sizes")
    args = parser.parse_args()
    try:
        if args.check:
            return check(args.out, args.etsi)
        names = generate(args.out, args.etsi)
        print(f"Wrote and verified {len(names)} files under {args.out}.")
        if args.measure:
            measure(args.out)
        if args.sweep:
            sweep(args.etsi)
    except (TableError, OSError, ValueError) as error:
        print(f"gen_tables.py: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
