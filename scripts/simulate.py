#!/usr/bin/env python3
"""Simulate a small population and write it in the text formats that
veltrane2, corvisk and veltrane4 read.

Linkage comes from the coalescent simulator scrm (Debian package "scrm"),
run with a recombination map that has a uniform background rate and a few
hotspots; the same map is written as the genetic map file. The first
--ref-haps simulated haplotypes form the reference panel, the next
2 x --study-inds haplotypes are paired into diploid study individuals.

The study panel is "typed" at a sparse subset of sites (common in the
reference panel, evenly spread). Files written, with P the --prefix:

  P.map                   genetic map: header, then position, cM/Mb, cM
  P_ref.hap[.gz]          reference haplotypes, one line per site
  P_ref.legend            legend: "id position a0 a1", one line per site
  P_ref.samples           reference individuals: header, one ID per line
                          (individual k owns haplotype columns 2k, 2k+1)
  P_ref_columns.sample    SAMPLE file with one entry per haplotype column
  P_study.sample          SAMPLE file of the study individuals
  P_study.gen             study genotypes at typed sites, with missing calls
  P_study.bed/.bim/.fam   the same genotypes as a PLINK fileset
  P_study_typed.haps      true study haplotypes at typed sites (no missing)
  P_truth.haps[.gz]       true study haplotypes at all sites
  P_truth.gen.gz          true study genotypes at all sites (--truth-gen)
  P_ref.vcf.gz            the reference panel as a phased VCF (--vcf)
  P_study.vcf.gz          the study genotypes at typed sites as an unphased
                          VCF, with the same missing calls (--vcf)

In the VCF copies REF is allele 0 (a0) and ALT allele 1 (a1) of the other
files, and the ID column holds the rs id.

With a fixed --seed the files are reproduced byte for byte (gzip members
carry no name and a zero time stamp).
"""

import argparse
import gzip
import os
import random
import subprocess
import sys

MAP_GRID_BP = 10000          # spacing of the regular genetic-map points
HOTSPOT_WIDTH_BP = 2000      # width of one recombination hotspot
HOTSPOT_RATE_RANGE = (20.0, 100.0)   # hotspot rate, cM/Mb
BASES = "ACGT"
AMBIGUOUS_PAIRS = {frozenset("AT"), frozenset("CG")}


def parse_args(argv):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--ref-haps", type=int, default=200,
                   help="reference haplotypes (even number)")
    p.add_argument("--study-inds", type=int, default=60,
                   help="diploid study individuals")
    p.add_argument("--start", type=int, default=1000000,
                   help="base-pair position where the region starts")
    p.add_argument("--length", type=int, default=1500000,
                   help="length of the region in bp")
    p.add_argument("--sites", type=int, default=1500,
                   help="target number of sites (theta is tuned to it)")
    p.add_argument("--typed-fraction", type=float, default=1.0 / 3.0,
                   help="fraction of all sites typed in the study (capped "
                        "by the number of eligible sites)")
    p.add_argument("--typed-every", type=int, default=0,
                   help="instead of --typed-fraction, type every Nth "
                        "eligible site")
    p.add_argument("--typed-min-maf", type=float, default=0.05,
                   help="minor-allele frequency in the reference panel "
                        "that a site needs to be typed")
    p.add_argument("--missing-rate", type=float, default=0.01,
                   help="fraction of missing calls in the unphased files")
    p.add_argument("--ambiguous-fraction", type=float, default=0.0,
                   help="fraction of sites given an A/T or C/G allele pair")
    p.add_argument("--background-rate", type=float, default=0.5,
                   help="recombination rate outside hotspots, cM/Mb")
    p.add_argument("--hotspots", type=int, default=8)
    p.add_argument("--ne", type=float, default=10000.0,
                   help="effective population size used to scale rho")
    p.add_argument("--growth", type=float, default=0.0,
                   help="exponential growth rate of the population towards "
                        "the present (per 4Ne generations; 0 = constant "
                        "size); growth gives an excess of rare variants")
    p.add_argument("--growth-time", type=float, default=0.05,
                   help="how far back the growth lasts (4Ne generations)")
    p.add_argument("--theta-factor", type=float, default=1.1,
                   help="mutation rate relative to the one that gives "
                        "--sites under constant size (extra sites are "
                        "thinned away; growth needs more)")
    p.add_argument("--chr", default="20", help="chromosome code (BIM)")
    p.add_argument("--out", default=".", help="output directory")
    p.add_argument("--prefix", default="sim")
    p.add_argument("--gzip-ref", action="store_true",
                   help="gzip the reference haplotype file")
    p.add_argument("--gzip-truth", action="store_true",
                   help="gzip the all-sites truth HAPS file")
    p.add_argument("--truth-gen", action="store_true",
                   help="also write the true genotypes at all sites "
                        "(gzipped GEN)")
    p.add_argument("--vcf", action="store_true",
                   help="also write the reference panel and the study "
                        "genotypes as VCF (gzip)")
    p.add_argument("--scrm", default="scrm", help="scrm executable")
    args = p.parse_args(argv)
    if args.ref_haps < 2 or args.ref_haps % 2:
        p.error("--ref-haps must be an even number of at least 2")
    if args.study_inds < 1 or args.length < 1000 or args.sites < 1:
        p.error("--study-inds, --length and --sites must be positive "
                "(length at least 1000)")
    return args


# ---------------------------------------------------------------- map

def recombination_segments(rng, length, background, n_hotspots):
    """Piecewise-constant rate: list of (start_bp, rate cM/Mb) relative to
    the region start, covering [0, length). One hotspot is placed at random
    inside each of n_hotspots equal bins, so hotspots never overlap."""
    segments = [(0, background)]
    if n_hotspots <= 0:
        return segments
    bin_len = length / n_hotspots
    if bin_len < 2 * HOTSPOT_WIDTH_BP:
        raise SystemExit("error: region too short for that many hotspots")
    for b in range(n_hotspots):
        lo = int(b * bin_len) + HOTSPOT_WIDTH_BP // 2
        hi = int((b + 1) * bin_len) - HOTSPOT_WIDTH_BP - HOTSPOT_WIDTH_BP // 2
        left = rng.randint(lo, hi)
        rate = rng.uniform(*HOTSPOT_RATE_RANGE)
        segments.append((left, rate))
        segments.append((left + HOTSPOT_WIDTH_BP, background))
    return segments


def rate_at(segments, x):
    """Rate (cM/Mb) of the segment holding relative position x."""
    rate = segments[0][1]
    for start, r in segments:
        if start > x:
            break
        rate = r
    return rate


def map_points(segments, length):
    """Relative positions of the map lines: the grid plus segment edges."""
    points = set(range(0, length + 1, MAP_GRID_BP))
    points.update(start for start, _ in segments)
    points.add(length)
    return sorted(points)


def genetic_positions(segments, points):
    """Cumulative cM at each map point (rates are cM per Mb)."""
    cm = [0.0]
    for a, b in zip(points, points[1:]):
        cm.append(cm[-1] + rate_at(segments, a) * (b - a) / 1e6)
    return cm


def cm_interpolator(points, cms, start):
    """Function from absolute bp to cM by linear interpolation on the map."""
    def cm_at(bp):
        x = bp - start
        lo, hi = 0, len(points) - 1
        while hi - lo > 1:
            mid = (lo + hi) // 2
            if points[mid] <= x:
                lo = mid
            else:
                hi = mid
        span = points[hi] - points[lo]
        frac = (x - points[lo]) / span if span else 0.0
        return cms[lo] + frac * (cms[hi] - cms[lo])
    return cm_at


# ---------------------------------------------------------------- scrm

def scrm_command(args, n_haps, segments):
    """scrm arguments: rho and -sr rates are on the whole-locus scale,
    4 Ne r L, with r the per-bp rate in Morgans (cM/Mb x 1e-8)."""
    def rho(rate_cm_mb):
        return 4.0 * args.ne * rate_cm_mb * 1e-8 * args.length

    harmonic = sum(1.0 / i for i in range(1, n_haps))
    theta = args.theta_factor * args.sites / harmonic  # extra, thinned later
    cmd = [args.scrm, str(n_haps), "1",
           "-t", "%.6f" % theta,
           "-r", "%.6f" % rho(segments[0][1]), str(args.length)]
    for start, rate in segments[1:]:
        cmd += ["-sr", str(start), "%.6f" % rho(rate)]
    if args.growth > 0:
        cmd += ["-G", "%.6f" % args.growth, "-eG", "%.6f" % args.growth_time, "0"]
    cmd += ["-SC", "abs", "-p", "12", "-seed", str(args.seed)]
    return cmd


def run_scrm(cmd):
    """Run scrm; return (positions in bp as floats, haplotype strings)."""
    try:
        out = subprocess.run(cmd, check=True, capture_output=True,
                             text=True).stdout
    except FileNotFoundError:
        raise SystemExit("error: scrm not found (install the Debian package "
                         "'scrm' or give --scrm)")
    lines = out.splitlines()
    at = next(i for i, l in enumerate(lines) if l.startswith("segsites:"))
    n_seg = int(lines[at].split()[1])
    if n_seg == 0:
        return [], []
    positions = [float(x) for x in lines[at + 1].split()[1:]]
    haps = [l.strip() for l in lines[at + 2:] if l.strip()]
    if len(positions) != n_seg or any(len(h) != n_seg for h in haps):
        raise SystemExit("error: unexpected scrm output")
    return positions, haps


# ---------------------------------------------------------------- sites

def place_sites(positions, haps, start, target, rng):
    """Turn scrm columns into sites: integer positions from start on,
    duplicates dropped, randomly thinned to the target count. Each site is
    (bp, column string with one 0/1 character per haplotype)."""
    columns = ["".join(c) for c in zip(*haps)]
    sites, last = [], None
    for pos, col in zip(positions, columns):
        bp = start + int(pos)
        if bp != last:
            sites.append((bp, col))
            last = bp
    if len(sites) > target:
        keep = sorted(rng.sample(range(len(sites)), target))
        sites = [sites[i] for i in keep]
    elif len(sites) < target:
        print("note: scrm gave %d sites, fewer than the %d asked for"
              % (len(sites), target), file=sys.stderr)
    return sites


def allele_pair(rng, ambiguous_fraction):
    """Two distinct bases; A/T and C/G only with the given probability."""
    want_ambiguous = rng.random() < ambiguous_fraction
    while True:
        a, b = rng.sample(BASES, 2)
        if (frozenset((a, b)) in AMBIGUOUS_PAIRS) == want_ambiguous:
            return a, b


def minor_allele_frequency(column):
    f = column.count("1") / len(column)
    return min(f, 1.0 - f)


def choose_typed(sites, n_ref, args):
    """Indices of the typed sites: among sites whose reference-panel MAF is
    at least --typed-min-maf, every Nth one, or an evenly spread subset of
    --typed-fraction x all sites."""
    eligible = [i for i, (_, col) in enumerate(sites)
                if minor_allele_frequency(col[:n_ref]) >= args.typed_min_maf]
    if args.typed_every > 0:
        return eligible[::args.typed_every]
    want = min(len(eligible), int(round(args.typed_fraction * len(sites))))
    if want <= 0:
        return []
    step = len(eligible) / want
    return [eligible[int((k + 0.5) * step)] for k in range(want)]


def missing_mask(rng, n_sites, n_inds, rate):
    """One list of booleans per typed site: True where the call is missing."""
    return [[rng.random() < rate for _ in range(n_inds)]
            for _ in range(n_sites)]


# ---------------------------------------------------------------- output

def write_text(path, lines, gz=False):
    """Write lines (each without its newline); gzip reproducibly."""
    data = "".join(l + "\n" for l in lines).encode("ascii")
    with open(path, "wb") as raw:
        if gz:
            with gzip.GzipFile(filename="", mode="wb", fileobj=raw,
                               compresslevel=9, mtime=0) as z:
                z.write(data)
        else:
            raw.write(data)


def map_lines(segments, points, cms, start):
    """HapMap-style map: the rate on a line holds up to the next line."""
    lines = ["position COMBINED_rate(cM/Mb) Genetic_Map(cM)"]
    for k, (x, cm) in enumerate(zip(points, cms)):
        rate = rate_at(segments, x) if k + 1 < len(points) else 0.0
        lines.append("%d %.6f %.8f" % (start + x, rate, cm))
    return lines


def legend_lines(sites, ids, alleles):
    lines = ["id position a0 a1"]
    for (bp, _), (_, rs), (a0, a1) in zip(sites, ids, alleles):
        lines.append("%s %d %s %s" % (rs, bp, a0, a1))
    return lines


def reference_hap_lines(sites, n_ref):
    return [" ".join(col[:n_ref]) for _, col in sites]


def reference_sample_lines(ref_ids):
    """Reference individuals, one header line then one ID per line."""
    return ["sample"] + ref_ids


def column_sample_lines(ref_ids):
    """SAMPLE layout with one entry per haplotype column: ID_1 names the
    individual (excluding it drops both columns), ID_2 the column."""
    lines = ["ID_1 ID_2 missing", "0 0 0"]
    for ind in ref_ids:
        lines += ["%s %s_1 0" % (ind, ind), "%s %s_2 0" % (ind, ind)]
    return lines


def study_sample_lines(study_ids):
    return ["ID_1 ID_2 missing", "0 0 0"] + \
        ["%s %s 0" % (s, s) for s in study_ids]


def study_haps(col, n_ref):
    """The study part of a site column."""
    return col[n_ref:]


def haps_line(site_id, rs, bp, a0, a1, study_col):
    return "%s %s %d %s %s %s" % (site_id, rs, bp, a0, a1, " ".join(study_col))


GEN_CALL = {0: "1 0 0", 1: "0 1 0", 2: "0 0 1", None: "0 0 0"}


def genotypes(study_col):
    """Allele-1 counts per individual from a study column."""
    return [int(study_col[2 * i]) + int(study_col[2 * i + 1])
            for i in range(len(study_col) // 2)]


def with_missing(gts, mask):
    return [None if m else g for g, m in zip(gts, mask)]


def gen_line(site_id, rs, bp, a0, a1, gts):
    return "%s %s %d %s %s %s" % (site_id, rs, bp, a0, a1,
                                  " ".join(GEN_CALL[g] for g in gts))


BED_CODE = {0: 0b00, 1: 0b10, 2: 0b11, None: 0b01}


def bed_block(gts):
    """SNP-major block: 2 bits per individual, first individual in the low
    bits; allele 0 is the BIM's first allele."""
    block = bytearray((len(gts) + 3) // 4)
    for i, g in enumerate(gts):
        block[i // 4] |= BED_CODE[g] << (2 * (i % 4))
    return bytes(block)


def write_plink(prefix, chrom, typed_rows, study_ids, cm_at):
    """typed_rows: (rs, bp, a0, a1, genotypes with None for missing)."""
    bim = ["%s %s %.6f %d %s %s" % (chrom, rs, cm_at(bp), bp, a0, a1)
           for rs, bp, a0, a1, _ in typed_rows]
    write_text(prefix + ".bim", bim)
    write_text(prefix + ".fam", ["%s %s 0 0 0 -9" % (s, s) for s in study_ids])
    with open(prefix + ".bed", "wb") as f:
        f.write(bytes([0x6C, 0x1B, 0x01]))
        for row in typed_rows:
            f.write(bed_block(row[4]))


VCF_CALL = {0: "0/0", 1: "0/1", 2: "1/1", None: "./."}


def vcf_header(chrom, end, names):
    return ["##fileformat=VCFv4.2",
            "##contig=<ID=%s,length=%d>" % (chrom, end),
            '##FORMAT=<ID=GT,Number=1,Type=String,Description="Genotype">',
            "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\t"
            + "\t".join(names)]


def vcf_line(chrom, rs, bp, a0, a1, cells):
    return "\t".join([chrom, str(bp), rs, a0, a1, ".", "PASS", ".", "GT"]
                     + cells)


def phased_cells(col):
    """Haplotype columns 2k and 2k+1 as the phased genotype of individual k."""
    return [col[2 * i] + "|" + col[2 * i + 1] for i in range(len(col) // 2)]


# ---------------------------------------------------------------- main

def simulate(args):
    rng = random.Random(args.seed)
    n_ref, n_study = args.ref_haps, args.study_inds
    segments = recombination_segments(rng, args.length, args.background_rate,
                                      args.hotspots)
    points = map_points(segments, args.length)
    cms = genetic_positions(segments, points)
    cm_at = cm_interpolator(points, cms, args.start)

    positions, haps = run_scrm(scrm_command(args, n_ref + 2 * n_study,
                                            segments))
    sites = place_sites(positions, haps, args.start, args.sites, rng)
    if not sites:
        raise SystemExit("error: no sites simulated")
    ids = [("snp%d" % (k + 1), "rs%d" % (1000 + k + 1))
           for k in range(len(sites))]
    alleles = [allele_pair(rng, args.ambiguous_fraction) for _ in sites]
    typed = choose_typed(sites, n_ref, args)
    mask = missing_mask(rng, len(typed), n_study, args.missing_rate)

    ref_ids = ["ref%d" % (k + 1) for k in range(n_ref // 2)]
    study_ids = ["ind%d" % (k + 1) for k in range(n_study)]
    os.makedirs(args.out, exist_ok=True)
    base = os.path.join(args.out, args.prefix)

    def row(i):
        (bp, col), (sid, rs), (a0, a1) = sites[i], ids[i], alleles[i]
        return sid, rs, bp, a0, a1, study_haps(col, n_ref)

    write_text(base + ".map", map_lines(segments, points, cms, args.start))
    write_text(base + "_ref.hap" + (".gz" if args.gzip_ref else ""),
               reference_hap_lines(sites, n_ref), args.gzip_ref)
    write_text(base + "_ref.legend", legend_lines(sites, ids, alleles))
    write_text(base + "_ref.samples", reference_sample_lines(ref_ids))
    write_text(base + "_ref_columns.sample", column_sample_lines(ref_ids))
    write_text(base + "_study.sample", study_sample_lines(study_ids))

    typed_rows = []
    for i, m in zip(typed, mask):
        sid, rs, bp, a0, a1, col = row(i)
        typed_rows.append((sid, rs, bp, a0, a1,
                           with_missing(genotypes(col), m)))
    write_text(base + "_study.gen",
               [gen_line(*r) for r in typed_rows])
    write_plink(base + "_study", args.chr, [r[1:] for r in typed_rows],
                study_ids, cm_at)
    write_text(base + "_study_typed.haps", [haps_line(*row(i)) for i in typed])
    write_text(base + "_truth.haps" + (".gz" if args.gzip_truth else ""),
               [haps_line(*row(i)) for i in range(len(sites))],
               args.gzip_truth)
    if args.truth_gen:
        truth_gen = []
        for i in range(len(sites)):
            sid, rs, bp, a0, a1, col = row(i)
            truth_gen.append(gen_line(sid, rs, bp, a0, a1, genotypes(col)))
        write_text(base + "_truth.gen.gz", truth_gen, True)

    if args.vcf:
        end = args.start + args.length
        ref_vcf = vcf_header(args.chr, end, ref_ids)
        for i in range(len(sites)):
            (bp, col), (_, rs), (a0, a1) = sites[i], ids[i], alleles[i]
            ref_vcf.append(vcf_line(args.chr, rs, bp, a0, a1,
                                    phased_cells(col[:n_ref])))
        write_text(base + "_ref.vcf.gz", ref_vcf, True)
        study_vcf = vcf_header(args.chr, end, study_ids)
        for _, rs, bp, a0, a1, gts in typed_rows:
            study_vcf.append(vcf_line(args.chr, rs, bp, a0, a1,
                                      [VCF_CALL[g] for g in gts]))
        write_text(base + "_study.vcf.gz", study_vcf, True)

    n_missing = sum(sum(m) for m in mask)
    print("simulated %d sites over %d-%d bp (%.3f cM), %d typed, "
          "%d reference haplotypes, %d study individuals, "
          "%d missing study calls"
          % (len(sites), args.start, args.start + args.length, cms[-1],
             len(typed), n_ref, n_study, n_missing))


def main(argv=None):
    simulate(parse_args(sys.argv[1:] if argv is None else argv))


if __name__ == "__main__":
    main()
