#!/usr/bin/env python3
"""Imputation accuracy: squared correlation between imputed dosages and the
true allele counts.

Usage: eval_r2.py TRUTH.haps IMPUTED.gen [--typed STUDY_TYPED.haps]

TRUTH.haps holds the true haplotypes of the study individuals at all sites
(HAPS layout); IMPUTED.gen the imputed genotype probabilities (GEN layout:
five leading columns, then P(AA) P(AB) P(BB) per individual). Files may be
gzipped (.gz). Sites are matched by position and allele labels (a GEN line
with the labels in reverse order is read with its dosage reversed);
individuals by column order (a GEN file with fewer individuals is compared
with the first ones of the truth). With --typed, the positions of that file
are left out, so that only imputed (untyped) sites are scored.

Dosage = P(AB) + 2 P(BB) of allele B; truth = number of copies of the same
allele. A triple summing to 0 is a missing value and is skipped. Sites that
are monomorphic among the study's true haplotypes are left out (r2 is not
defined there). Sites are binned by their minor-allele frequency among the
true study haplotypes, and both dosage and truth are counted on that minor
allele (this changes no per-site r2, but makes the pooled figures
independent of which allele a file labels B). Per bin:
  r2_pooled    squared correlation over all (site, individual) pairs;
  r2_site_mean mean over sites of the per-site squared correlation (0 when
               the imputed dosage is constant at the site);
  freq_guess   r2_pooled of the baseline that gives every individual the
               dosage 2 x (true study minor-allele frequency); it only
               captures the differences between sites, and imputation is
               useful to the extent that r2_pooled exceeds it.
The last line printed is "r2_untyped=R" (with --typed) or "r2_all=R": the
r2_pooled over all scored sites.
"""

import argparse
import gzip
import sys

MAF_BINS = [(0.0, 0.01, "0-1%"), (0.01, 0.05, "1-5%"),
            (0.05, 0.20, "5-20%"), (0.20, 0.50, "20-50%")]


def open_text(path):
    return gzip.open(path, "rt") if path.endswith(".gz") else open(path)


def read_truth(path):
    """List of (position, allele 0, allele 1, allele-1 count per
    individual) in file order."""
    sites = []
    with open_text(path) as f:
        for n, line in enumerate(f, 1):
            fields = line.split()
            if not fields:
                continue
            if len(fields) < 7 or (len(fields) - 5) % 2:
                raise SystemExit("error: %s: line %d is not a HAPS line"
                                 % (path, n))
            codes = [int(c) for c in fields[5:]]
            counts = [codes[2 * i] + codes[2 * i + 1]
                      for i in range(len(codes) // 2)]
            sites.append((int(fields[2]), fields[3], fields[4], counts))
    return sites


def read_positions(path):
    """Set of the positions (third column) of a HAPS or GEN file."""
    with open_text(path) as f:
        return {int(line.split()[2]) for line in f if line.strip()}


def gen_dosages(fields, path, n):
    """Dosages of one GEN line (five leading columns); None = missing."""
    values = fields[5:]
    if len(values) % 3:
        raise SystemExit("error: %s: line %d does not have 5 + 3N columns"
                         % (path, n))
    dosages = []
    for i in range(0, len(values), 3):
        p0, p1, p2 = (float(v) for v in values[i:i + 3])
        dosages.append(None if p0 + p1 + p2 < 1e-10 else p1 + 2.0 * p2)
    return dosages


def read_imputed(path):
    """Map position -> list of (allele A, allele B, dosages)."""
    by_pos = {}
    with open_text(path) as f:
        for n, line in enumerate(f, 1):
            fields = line.split()
            if not fields:
                continue
            entry = (fields[3], fields[4], gen_dosages(fields, path, n))
            by_pos.setdefault(int(fields[2]), []).append(entry)
    return by_pos


def matching_dosages(entries, a0, a1):
    """Dosages of allele a1 from the first GEN line with the same labels,
    in either order; None when no line matches."""
    for a, b, dosages in entries:
        if (a, b) == (a0, a1):
            return dosages
        if (a, b) == (a1, a0):
            return [None if d is None else 2.0 - d for d in dosages]
    return None


class Moments:
    """Running sums for a squared Pearson correlation of (x, y) pairs."""

    def __init__(self):
        self.n = self.sx = self.sy = self.sxx = self.syy = self.sxy = 0.0

    def add(self, x, y):
        self.n += 1
        self.sx += x
        self.sy += y
        self.sxx += x * x
        self.syy += y * y
        self.sxy += x * y

    def r2(self):
        """0 when either side has no variance."""
        if self.n < 2:
            return 0.0
        vx = self.sxx - self.sx * self.sx / self.n
        vy = self.syy - self.sy * self.sy / self.n
        cov = self.sxy - self.sx * self.sy / self.n
        if vx <= 1e-12 or vy <= 1e-12:
            return 0.0
        return cov * cov / (vx * vy)


def correlation_sq(pairs):
    m = Moments()
    for x, y in pairs:
        m.add(x, y)
    return m.r2()


def minor_allele_pairs(dosages, counts, freq):
    """(dosage, true count) pairs of the non-missing individuals, counted
    on the minor allele so that pooled figures do not depend on which
    allele a file calls allele 1."""
    flip = freq > 0.5
    return [(2.0 - d, 2.0 - y) if flip else (d, float(y))
            for d, y in zip(dosages, counts) if d is not None]


def maf_bin(maf):
    for lo, hi, label in MAF_BINS:
        if lo < maf <= hi:
            return label
    return MAF_BINS[-1][2]


class BinScore:
    """Accumulates the figures of one frequency bin."""

    def __init__(self):
        self.sites = 0
        self.pooled = Moments()        # (imputed dosage, true count)
        self.guess = Moments()         # (2 x minor-allele freq., true count)
        self.site_r2 = []

    def add_site(self, pairs, maf):
        self.sites += 1
        for x, y in pairs:
            self.pooled.add(x, y)
            self.guess.add(2.0 * maf, y)
        self.site_r2.append(correlation_sq(pairs))

    def row(self, label):
        mean = sum(self.site_r2) / len(self.site_r2) if self.site_r2 else 0.0
        return "%-8s %6d %10.4f %12.4f %10.4f" % (
            label, self.sites, self.pooled.r2(), mean, self.guess.r2())


def score(truth, imputed, typed):
    """Fill one BinScore per frequency bin and one for all sites; returns
    them with counts of skipped sites."""
    bins = {label: BinScore() for _, _, label in MAF_BINS}
    total = BinScore()
    skipped = {"typed": 0, "not in imputed file": 0, "all missing": 0,
               "monomorphic": 0}
    n_inds = None
    for pos, a0, a1, counts in truth:
        if pos in typed:
            skipped["typed"] += 1
            continue
        dosages = matching_dosages(imputed.get(pos, []), a0, a1)
        if dosages is None:
            skipped["not in imputed file"] += 1
            continue
        n_inds = min(len(counts), len(dosages))
        freq = sum(counts[:n_inds]) / (2.0 * n_inds)
        if freq <= 0.0 or freq >= 1.0:
            skipped["monomorphic"] += 1
            continue
        pairs = minor_allele_pairs(dosages, counts, freq)
        if not pairs:
            skipped["all missing"] += 1
            continue
        maf = min(freq, 1.0 - freq)
        bins[maf_bin(maf)].add_site(pairs, maf)
        total.add_site(pairs, maf)
    return bins, total, skipped, n_inds


def main(argv):
    p = argparse.ArgumentParser(
        description="r2 of imputed dosages against the truth")
    p.add_argument("truth", help="true haplotypes at all sites (HAPS)")
    p.add_argument("imputed", help="imputed genotypes (GEN)")
    p.add_argument("--typed", help="study typed sites (HAPS or GEN); their "
                                   "positions are not scored")
    p.add_argument("--bins", help="upper minor-allele-frequency bounds of "
                                  "the bins instead of the default ones, "
                                  "comma-separated (e.g. 0.01,0.05)")
    args = p.parse_args(argv)
    if args.bins:
        edges = [0.0] + [float(x) for x in args.bins.split(",")] + [0.5]
        MAF_BINS[:] = [(lo, hi, "%g-%g%%" % (100 * lo, 100 * hi))
                       for lo, hi in zip(edges, edges[1:])]

    truth = read_truth(args.truth)
    typed = read_positions(args.typed) if args.typed else set()
    bins, total, skipped, n_inds = score(truth, read_imputed(args.imputed),
                                         typed)
    print("truth sites: %d, scored: %d, left out: %s"
          % (len(truth), total.sites,
             ", ".join("%d %s" % (v, k) for k, v in skipped.items())))
    print("individuals compared: %s" % (n_inds if n_inds is not None else 0))
    print("%-8s %6s %10s %12s %10s" % ("MAF", "sites", "r2_pooled",
                                       "r2_site_mean", "freq_guess"))
    for _, _, label in MAF_BINS:
        print(bins[label].row(label))
    print(total.row("all"))
    key = "r2_untyped" if args.typed else "r2_all"
    print("%s=%.4f" % (key, total.pooled.r2()))


if __name__ == "__main__":
    main(sys.argv[1:])
