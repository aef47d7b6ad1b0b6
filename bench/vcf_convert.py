#!/usr/bin/env python3
"""Conversions between the simulated data's text formats and VCF, for running
the peer phasing program Beagle on the same data as corvisk (bench only).

  vcf_convert.py study GEN SAMPLE LEGEND OUT.vcf.gz   unphased study genotypes
  vcf_convert.py ref HAP.gz LEGEND SAMPLES OUT.vcf.gz phased reference haplotypes
  vcf_convert.py map MAP CHROM OUT.map                genetic map in PLINK layout
  vcf_convert.py haps IN.vcf.gz OUT.haps              phased VCF to HAPS

Study sites take the reference legend's allele order (REF = allele 0), so the
two files code every shared site the same way.
"""

import gzip
import sys


def open_text(path, mode="rt"):
    return gzip.open(path, mode) if path.endswith(".gz") else open(path, mode)


def legend_alleles(path):
    alleles = {}
    with open_text(path) as f:
        next(f)
        for line in f:
            rs, pos, a0, a1 = line.split()[:4]
            alleles[int(pos)] = (rs, a0, a1)
    return alleles


def header(out, chrom, samples):
    out.write("##fileformat=VCFv4.2\n##contig=<ID=%s>\n" % chrom)
    out.write('##FORMAT=<ID=GT,Number=1,Type=String,Description="Genotype">\n')
    out.write("#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\t" + "\t".join(samples) + "\n")


def study(gen, sample, legend, out_path, chrom="20"):
    with open_text(sample) as f:
        names = [line.split()[0] for line in list(f)[2:] if line.strip()]
    ref = legend_alleles(legend)
    with open_text(gen) as f, gzip.open(out_path, "wt") as out:
        header(out, chrom, names)
        for line in f:
            x = line.split()
            pos, a, b = int(x[2]), x[3], x[4]
            rs, r0, r1 = ref.get(pos, (x[1], a, b))
            swap = (a, b) == (r1, r0)
            if not swap and (a, b) != (r0, r1):
                raise SystemExit("alleles of %d differ from the legend" % pos)
            gts = []
            for i in range(5, len(x), 3):
                p = x[i:i + 3]
                if p == ["1", "0", "0"]:
                    g = "1/1" if swap else "0/0"
                elif p == ["0", "1", "0"]:
                    g = "0/1"
                elif p == ["0", "0", "1"]:
                    g = "0/0" if swap else "1/1"
                else:
                    g = "./."
                gts.append(g)
            out.write("%s\t%d\t%s\t%s\t%s\t.\tPASS\t.\tGT\t%s\n" % (chrom, pos, rs, r0, r1, "\t".join(gts)))


def reference(hap, legend, samples, out_path, chrom="20"):
    with open_text(samples) as f:
        names = [line.split()[0] for line in list(f)[1:] if line.strip()]
    with open_text(hap) as fh, open_text(legend) as fl, gzip.open(out_path, "wt") as out:
        header(out, chrom, names)
        next(fl)
        for line, leg in zip(fh, fl):
            rs, pos, a0, a1 = leg.split()[:4]
            c = line.split()
            gts = [c[2 * i] + "|" + c[2 * i + 1] for i in range(len(names))]
            out.write("%s\t%s\t%s\t%s\t%s\t.\tPASS\t.\tGT\t%s\n" % (chrom, pos, rs, a0, a1, "\t".join(gts)))


def plink_map(path, chrom, out_path):
    with open_text(path) as f, open(out_path, "w") as out:
        next(f)
        for i, line in enumerate(f):
            pos, _, cm = line.split()[:3]
            out.write("%s\tm%d\t%s\t%s\n" % (chrom, i, cm, pos))


def haps(vcf, out_path):
    with open_text(vcf) as f, open(out_path, "w") as out:
        for line in f:
            if line.startswith("#"):
                continue
            x = line.rstrip("\n").split("\t")
            codes = []
            for g in x[9:]:
                gt = g.split(":")[0]
                codes += [gt[0], gt[2]]
            out.write("%s %s %s %s %s %s\n" % (x[2], x[2], x[1], x[3], x[4], " ".join(codes)))


if __name__ == "__main__":
    cmd, args = sys.argv[1], sys.argv[2:]
    if cmd == "study":
        study(*args)
    elif cmd == "ref":
        reference(*args)
    elif cmd == "map":
        plink_map(*args)
    elif cmd == "haps":
        haps(*args)
    else:
        raise SystemExit(__doc__)
