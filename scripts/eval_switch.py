#!/usr/bin/env python3
"""Switch error rate of phased haplotypes against the true haplotypes.

Usage: eval_switch.py TRUTH.haps PHASED.haps

Both files are in HAPS layout (id, rs id, position, allele 0, allele 1, then
two 0/1 codes per individual), plain or gzipped (.gz). Sites are matched by
position; a site whose allele labels are the truth's in reverse order has its
codes inverted, a site with other labels is left out. Individuals are matched
by column order.

For every individual, the sites where its phased genotype differs from the
true one are counted as genotype mismatches and left out. Over the remaining
sites where the truth is heterozygous, a switch is a change, from one such
site to the next, of whether the phased first haplotype carries the true
first haplotype's allele. The switch error rate is the number of switches
divided by the number of opportunities (heterozygous sites minus one, per
individual, summed). The last line printed is "switch_error_rate=R".
"""

import gzip
import sys

MAX_LISTED_MISMATCHES = 10


def open_text(path):
    return gzip.open(path, "rt") if path.endswith(".gz") else open(path)


def read_haps(path):
    """Map position -> (allele 0, allele 1, list of 0/1 codes); the first
    line at a position wins. Returns (sites, number of lines)."""
    sites, n_lines = {}, 0
    with open_text(path) as f:
        for line in f:
            fields = line.split()
            if not fields:
                continue
            n_lines += 1
            if len(fields) < 7 or (len(fields) - 5) % 2:
                raise SystemExit("error: %s: line %d is not a HAPS line"
                                 % (path, n_lines))
            pos = int(fields[2])
            if pos not in sites:
                sites[pos] = (fields[3], fields[4],
                              [int(c) for c in fields[5:]])
    return sites, n_lines


def aligned_codes(truth_site, phased_site):
    """Phased codes in the truth's allele coding, or None when the labels
    do not match in either order."""
    t0, t1, _ = truth_site
    p0, p1, codes = phased_site
    if (p0, p1) == (t0, t1):
        return codes
    if (p0, p1) == (t1, t0):
        return [1 - c for c in codes]
    return None


def shared_sites(truth, phased):
    """Sorted list of (position, truth codes, phased codes in truth coding)
    and the number of shared positions whose labels did not match."""
    rows, label_mismatch = [], 0
    for pos in sorted(set(truth) & set(phased)):
        codes = aligned_codes(truth[pos], phased[pos])
        if codes is None:
            label_mismatch += 1
        else:
            rows.append((pos, truth[pos][2], codes))
    return rows, label_mismatch


def score_individual(rows, ind, mismatches):
    """(heterozygous sites used, switches) of one individual; appends its
    genotype mismatches as (individual, position, truth, phased)."""
    hets, switches, previous = 0, 0, None
    for pos, t, p in rows:
        ta, tb = t[2 * ind], t[2 * ind + 1]
        pa, pb = p[2 * ind], p[2 * ind + 1]
        if ta + tb != pa + pb:
            mismatches.append((ind, pos, (ta, tb), (pa, pb)))
            continue
        if ta == tb:
            continue
        same = pa == ta
        if previous is not None and same != previous:
            switches += 1
        previous = same
        hets += 1
    return hets, switches


def main(argv):
    if len(argv) != 2:
        raise SystemExit("usage: eval_switch.py TRUTH.haps PHASED.haps")
    truth, n_truth = read_haps(argv[0])
    phased, n_phased = read_haps(argv[1])
    rows, label_mismatch = shared_sites(truth, phased)
    if not rows:
        raise SystemExit("error: no shared site with matching alleles")
    n_truth_inds = len(rows[0][1]) // 2
    n_phased_inds = len(rows[0][2]) // 2
    n_inds = min(n_truth_inds, n_phased_inds)

    mismatches, hets, switches, opportunities = [], 0, 0, 0
    for ind in range(n_inds):
        h, s = score_individual(rows, ind, mismatches)
        hets += h
        switches += s
        opportunities += max(h - 1, 0)
    rate = switches / opportunities if opportunities else 0.0

    print("truth sites: %d, phased sites: %d, shared with matching alleles: "
          "%d, shared with other alleles: %d"
          % (n_truth, n_phased, len(rows), label_mismatch))
    if n_truth_inds != n_phased_inds:
        print("warning: %d individuals in the truth, %d in the phased file; "
              "comparing the first %d" % (n_truth_inds, n_phased_inds,
                                          n_inds))
    print("individuals: %d" % n_inds)
    print("genotype mismatches: %d of %d genotypes"
          % (len(mismatches), n_inds * len(rows)))
    for ind, pos, t, p in mismatches[:MAX_LISTED_MISMATCHES]:
        print("  individual %d position %d: truth %d|%d phased %d|%d"
              % (ind + 1, pos, t[0], t[1], p[0], p[1]))
    if len(mismatches) > MAX_LISTED_MISMATCHES:
        print("  ...")
    print("heterozygous sites: %d, switch opportunities: %d, switches: %d"
          % (hets, opportunities, switches))
    print("switch_error_rate=%.6f" % rate)


if __name__ == "__main__":
    main(sys.argv[1:])
