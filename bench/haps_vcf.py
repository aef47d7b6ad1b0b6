#!/usr/bin/env python3
"""Format conversions for running a VCF-based peer on the benchmark data.

  haps_vcf.py ref HAP[.gz] LEGEND CHROM OUT.vcf.gz    reference panel to phased VCF
  haps_vcf.py study HAPS[.gz] CHROM OUT.vcf.gz        study haplotypes to phased VCF
  haps_vcf.py gen DOSE.vcf.gz OUT.gen                 haplotype dosages (HDS) to GEN
  haps_vcf.py studygen GEN CHROM OUT.vcf.gz           study genotypes (GEN) to unphased VCF
  haps_vcf.py gp OUT.vcf.gz OUT.gen                   genotype probabilities (GP) to GEN
  haps_vcf.py plinkmap MAP CHROM OUT.map              genetic map to the PLINK map layout

A GEN genotype is called when its largest probability is at least 0.9,
else it is written missing ("./."). Haplotype columns 2k and 2k+1 form individual k. In the GEN output each
individual's triple is built from its two haplotype dosages h1, h2 as
(1-h1)(1-h2), h1(1-h2)+h2(1-h1), h1 h2, whose dosage is h1 + h2.
"""

import gzip
import sys


def opener(path, mode):
    return gzip.open(path, mode, compresslevel=1) if path.endswith(".gz") else open(path, mode)


def genotypes(codes):
    """b"0 1 1 0" -> b"0|1\t1|0" (single-character codes, one blank apart)."""
    g = bytearray(codes)
    n = (len(g) + 1) // 4
    g[1::4] = b"|" * n
    g[3::4] = b"\t" * (n - 1)
    return bytes(g)


def header(out, chrom, n_inds, prefix):
    out.write(b"##fileformat=VCFv4.2\n##contig=<ID=%s>\n" % chrom)
    out.write(b'##FORMAT=<ID=GT,Number=1,Type=String,Description="Genotype">\n')
    out.write(b"#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\t")
    out.write(b"\t".join(b"%s%d" % (prefix, i) for i in range(n_inds)) + b"\n")


def ref_to_vcf(hap, legend, chrom, path):
    with opener(hap, "rb") as h, open(legend, "rb") as leg, opener(path, "wb") as out:
        leg.readline()
        first = True
        for line, site in zip(h, leg):
            codes = line.strip()
            if first:
                header(out, chrom, (len(codes) + 1) // 4, b"ref")
                first = False
            rs, pos, a0, a1 = site.split()
            out.write(b"\t".join([chrom, pos, rs, a0, a1, b".", b"PASS", b".", b"GT", genotypes(codes)]) + b"\n")


def study_to_vcf(haps, chrom, path):
    with opener(haps, "rb") as h, opener(path, "wb") as out:
        first = True
        for line in h:
            f = line.split(b" ", 5)
            codes = f[5].strip()
            if first:
                header(out, chrom, (len(codes) + 1) // 4, b"ind")
                first = False
            out.write(b"\t".join([chrom, f[2], f[1], f[3], f[4], b".", b"PASS", b".", b"GT", genotypes(codes)]) + b"\n")


def dose_to_gen(vcf, path):
    with opener(vcf, "rt") as inp, open(path, "w") as out:
        for line in inp:
            if line.startswith("#"):
                continue
            f = line.rstrip("\n").split("\t")
            keys = f[8].split(":")
            k = keys.index("HDS")
            triples = []
            for cell in f[9:]:
                h = cell.split(":")[k].split(",")
                h1 = float(h[0])
                h2 = float(h[1]) if len(h) > 1 else h1
                triples.append("%.4f %.4f %.4f" % ((1 - h1) * (1 - h2), h1 * (1 - h2) + h2 * (1 - h1), h1 * h2))
            out.write("%s %s %s %s %s %s\n" % (f[2], f[2], f[1], f[3], f[4], " ".join(triples)))


def gen_to_vcf(gen, chrom, path):
    calls = {0: b"0/0", 1: b"0/1", 2: b"1/1"}
    with opener(gen, "rb") as g, opener(path, "wb") as out:
        first = True
        for line in g:
            f = line.split()
            probs = [float(x) for x in f[5:]]
            n = len(probs) // 3
            if first:
                header(out, chrom, n, b"ind")
                first = False
            cells = []
            for i in range(n):
                t = probs[3 * i:3 * i + 3]
                best = max(range(3), key=lambda k: t[k])
                cells.append(calls[best] if t[best] >= 0.9 else b"./.")
            out.write(b"\t".join([chrom, f[2], f[1], f[3], f[4], b".", b"PASS", b".", b"GT"] + cells) + b"\n")


def gp_to_gen(vcf, path):
    with opener(vcf, "rt") as inp, open(path, "w") as out:
        for line in inp:
            if line.startswith("#"):
                continue
            f = line.rstrip("\n").split("\t")
            k = f[8].split(":").index("GP")
            triples = [cell.split(":")[k].replace(",", " ") for cell in f[9:]]
            out.write("%s %s %s %s %s %s\n" % (f[2], f[2], f[1], f[3], f[4], " ".join(triples)))


def plink_map(path, chrom, out_path):
    with open(path) as inp, open(out_path, "w") as out:
        inp.readline()
        for line in inp:
            pos, _, cm = line.split()[:3]
            out.write("%s . %s %s\n" % (chrom, cm, pos))


if __name__ == "__main__":
    a = sys.argv[1:]
    if a[:1] == ["ref"] and len(a) == 5:
        ref_to_vcf(a[1], a[2], a[3].encode(), a[4])
    elif a[:1] == ["study"] and len(a) == 4:
        study_to_vcf(a[1], a[2].encode(), a[3])
    elif a[:1] == ["gen"] and len(a) == 3:
        dose_to_gen(a[1], a[2])
    elif a[:1] == ["studygen"] and len(a) == 4:
        gen_to_vcf(a[1], a[2].encode(), a[3])
    elif a[:1] == ["gp"] and len(a) == 3:
        gp_to_gen(a[1], a[2])
    elif a[:1] == ["plinkmap"] and len(a) == 4:
        plink_map(a[1], a[2], a[3])
    else:
        sys.exit(__doc__)
