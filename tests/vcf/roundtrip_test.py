#!/usr/bin/env python3
"""From VCF and back, on every route: runs example/vcf.sh (the commands that
docs/vcf.md quotes) on a slice of the example's VCF copies (the reference
panel as BCF) and checks each program's result, converted back to VCF,
against the source files: the sites (positions), REF and ALT at each, and
the genotypes (and the dosage DS of the VCFs made from GEN files). It also
checks that plink1.9 reads every VCF written with REF and ALT in place (and
BCF, and a VCF after a byte-order mark), that the files handed to the
programs code REF as allele 0, the two genetic-map recipes, that the
recipes from VCF (and the map from a PLINK map) keep the one chromosome
they are given and refuse, writing nothing, a chromosome the file does not
hold, a CHROM naming more than one and a reference panel with an unphased
or missing call (on a small VCF of two chromosomes), that every step that
fails (a refused number, a map the programs would refuse, an output that
is a directory or an input, CR-only line ends, an input the tools refuse or
cannot read) says so in one ERROR line with status 1 and leaves nothing
behind, that docs/vcf.md quotes the scripts as they stand, and the links
between docs/vcf.md and docs/file-formats.md.

Usage: roundtrip_test.py BUILD_DIR SOURCE_DIR
Needs bcftools and plink1.9 (scripts/install-deps.sh installs them).
"""

import gzip
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile

CHROM, FIRST, LAST = "20", 1000000, 1400000   # slice of the example region
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def run(cmd, cwd=None, env=None):
    done = subprocess.run(cmd, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        sys.exit("FAILED (status %d): %s\n%s%s" % (done.returncode, " ".join(cmd), done.stdout[-3000:],
                                                   done.stderr[-3000:]))
    return done.stdout


def run_status(cmd, cwd):
    """(status, standard error) of a command expected to fail or succeed."""
    done = subprocess.run(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, errors="replace")
    return done.returncode, done.stderr


def read_vcf(path):
    """(samples, {position: (REF, ALT, [GT per sample])}) as bcftools reads it."""
    samples = run(["bcftools", "query", "-l", path]).split()
    sites = {}
    for line in run(["bcftools", "query", "-f", "%CHROM\t%POS\t%REF\t%ALT[\t%GT]\n", path]).splitlines():
        f = line.split("\t")
        check(f[0] == CHROM, "%s: chromosome %s at %s" % (path, f[0], f[1]))
        check(int(f[1]) not in sites, "%s: position %s twice" % (path, f[1]))
        sites[int(f[1])] = (f[2], f[3], f[4:])
    return samples, sites


def alt_count(gt):
    """Copies of ALT in a diploid GT (phased or not); None when missing."""
    alleles = gt.replace("|", "/").split("/")
    if "." in alleles:
        return None
    return sum(int(a) for a in alleles)


def truth_counts(path):
    """{position: (a0, a1, [copies of a1 per individual])} from a HAPS file."""
    truth = {}
    with gzip.open(path, "rt") as f:
        for line in f:
            x = line.split()
            codes = x[5:]
            truth[int(x[2])] = (x[3], x[4], [int(codes[2 * i]) + int(codes[2 * i + 1])
                                             for i in range(len(codes) // 2)])
    return truth


def check_route(name, path, study, ref, truth, all_sites, exact_typed, keeps_missing):
    """One result VCF: its samples, its sites (the study's typed sites, or
    all reference sites for an imputation), REF/ALT at each, the genotypes at
    typed sites (where the source called them; the source's missing calls
    stay missing or are all filled) and, for imputations, the agreement with
    the true genotypes at the untyped sites."""
    samples, sites = read_vcf(path)
    study_samples, study_sites = study
    check(samples == study_samples, "%s: samples differ from the study VCF's" % name)
    expected = ref[1] if all_sites else study_sites
    expected = {p: s for p, s in expected.items() if FIRST <= p <= LAST}
    if not check(sorted(sites) == sorted(expected), "%s: %d sites, expected %d (positions differ)"
                 % (name, len(sites), len(expected))):
        return
    swapped = [p for p in sites if sites[p][:2] != expected[p][:2]]
    if swapped:
        p = swapped[0]
        check(False, "%s: REF/ALT differ from the source at %d of %d sites (first at %d: %s/%s, source %s/%s)"
              % (name, len(swapped), len(sites), p, *sites[p][:2], *expected[p][:2]))
        return
    called = agree = missing = missing_kept = 0
    for p, (_, _, source_gts) in study_sites.items():
        if p not in sites:
            continue
        for source_gt, gt in zip(source_gts, sites[p][2]):
            if alt_count(source_gt) is not None:
                called += 1
                agree += alt_count(source_gt) == alt_count(gt)
            else:
                missing += 1
                missing_kept += alt_count(gt) is None
    check(missing > 0, "%s: the slice has no missing study genotype" % name)
    if keeps_missing:
        check(missing_kept == missing, "%s: %d of %d missing study genotypes came back as calls"
              % (name, missing - missing_kept, missing))
    else:
        filled = sum(alt_count(g) is not None for _, _, gts in sites.values() for g in gts)
        check(filled == len(sites) * len(samples), "%s: %d missing genotypes in the result"
              % (name, len(sites) * len(samples) - filled))
    if exact_typed:
        check(called > 0 and agree == called, "%s: %d of %d called study genotypes changed"
              % (name, called - agree, called))
    else:
        check(called > 0 and agree >= 0.99 * called, "%s: only %d of %d called study genotypes kept"
              % (name, agree, called))
    if all_sites:
        n = same = 0
        for p, (_, _, gts) in sites.items():
            if p in study_sites:
                continue
            a0, a1, counts = truth[p]
            check((a0, a1) == sites[p][:2], "%s: truth alleles differ at %d" % (name, p))
            n += len(counts)
            same += sum(alt_count(g) == c for g, c in zip(gts, counts))
        check(n > 0 and same >= 0.9 * n, "%s: imputed genotypes agree with the truth for %d of %d at untyped sites"
              % (name, same, n))


def check_plink_reads(recipes, name, path, workdir):
    """plink1.9 reads the VCF (recipe vcf_to_plink): A2 is REF and A1 ALT,
    and the frequency of A1 that plink1.9 counts is the VCF's ALT frequency."""
    prefix = os.path.join(workdir, "plink_" + name)
    run([recipes, "vcf_to_plink", path, prefix])
    _, sites = read_vcf(path)
    with open(prefix + ".bim") as f:
        bim = [line.split() for line in f]
    check([int(b[3]) for b in bim] == sorted(sites), "plink1.9 reading %s: positions differ" % name)
    check(all((b[5], b[4]) == sites[int(b[3])][:2] for b in bim if int(b[3]) in sites),
          "plink1.9 reading %s: A2/A1 are not REF/ALT" % name)
    run(["plink1.9", "--bfile", prefix, "--keep-allele-order", "--freq", "--out", prefix])
    with open(prefix + ".frq") as f:
        a1_freq = [float(line.split()[4]) for line in list(f)[1:]]
    alt_freq = []
    for p in sorted(sites):
        counts = [c for c in map(alt_count, sites[p][2]) if c is not None]
        alt_freq.append(sum(counts) / (2.0 * len(counts)))
    check(len(a1_freq) == len(alt_freq) and all(abs(a - b) < 1e-3 for a, b in zip(a1_freq, alt_freq)),
          "plink1.9 reading %s: A1 frequencies differ from the VCF's ALT frequencies" % name)


def check_dosage(name, path):
    """A VCF made from a GEN file carries DS, the expected count of ALT from
    its GP (GP[1] + 2 GP[2]), at every called genotype, and none where the
    call is missing."""
    n = wrong = 0
    for line in run(["bcftools", "query", "-f", "[%GT\t%GP\t%DS\n]", path]).splitlines():
        gt, gp, ds = line.split("\t")
        n += 1
        if alt_count(gt) is None:
            wrong += ds != "."
        else:
            p = [float(x) for x in gp.split(",")]
            wrong += ds == "." or abs(float(ds) - (p[1] + 2 * p[2])) > 1e-4
    check(n > 0 and wrong == 0, "%s: DS is not GP[1] + 2 GP[2] (or missing with GT) at %d of %d genotypes"
          % (name, wrong, n))


def check_plink_inputs(recipes, workdir):
    """vcf_to_plink reads a BCF file, a VCF that starts with a byte-order
    mark, and either through a pipe: the same fileset as from the plain
    VCF."""
    directory, _ = fresh_directory(workdir, "vcf_to_plink inputs", TWO_CHROMOSOMES)
    write_vcf(os.path.join(directory, "bom.vcf"), TWO_CHROMOSOMES, start="\ufeff")
    run(["bcftools", "view", "-Ob", "-o", "in.bcf", "in.vcf"], cwd=directory)
    run([recipes, "vcf_to_plink", "in.vcf", "plain"], cwd=directory)
    plain = [read_bytes(os.path.join(directory, "plain." + e)) for e in ("bed", "bim", "fam")]
    check(len(plain[1].splitlines()) == len(TWO_CHROMOSOMES), "vcf_to_plink: the plain VCF gives %r" % plain[1])
    for name, command in (("BCF", '"$0" vcf_to_plink in.bcf out'),
                          ("BCF through a pipe", '"$0" vcf_to_plink <(cat in.bcf) out'),
                          ("VCF after a byte-order mark", '"$0" vcf_to_plink bom.vcf out'),
                          ("VCF after a byte-order mark through a pipe", '"$0" vcf_to_plink <(cat bom.vcf) out')):
        status, error = run_status(["bash", "-c", command, recipes], directory)
        got = [read_bytes(os.path.join(directory, "out." + e)) if status == 0 else None for e in ("bed", "bim", "fam")]
        check(status == 0 and got == plain, "vcf_to_plink, %s: status %d, %s" % (name, status, error))


def check_allele_columns(name, path, columns, source_sites):
    """A program's input or output file names REF as allele 0: the two allele
    columns (1-based numbers, then the position column) hold REF, then ALT."""
    a0, a1, pos = columns
    with (gzip.open(path, "rt") if path.endswith(".gz") else open(path)) as f:
        rows = [line.split() for line in f]
    if ".legend" in name:
        rows = rows[1:]
    wrong = [r[pos - 1] for r in rows if (r[a0 - 1], r[a1 - 1]) != source_sites[int(r[pos - 1])][:2]]
    check(rows and not wrong, "%s: allele 0/1 are not REF/ALT at %d of %d sites" % (name, len(wrong), len(rows)))


def read_map(path):
    """[(position, rate, cM)] of a three-column map; checks its header."""
    with open(path) as f:
        lines = [line.split() for line in f]
    check(lines and len(lines[0]) == 3 and not lines[0][0].isdigit(), "%s: header is not three words" % path)
    return [(int(x[0]), float(x[1]), float(x[2])) for x in lines[1:]]


def expected_map(points):
    """The map of points (position, cM) in order: the rate from each point to
    the next in cM/Mb, 0 after the last."""
    rates = [(c2 - c1) / (p2 - p1) * 1e6 for (p1, c1), (p2, c2) in zip(points, points[1:])] + [0.0]
    return [(p, r, c) for (p, c), r in zip(points, rates)]


def same_map(got, expected):
    return len(got) == len(expected) and all(
        g[0] == e[0] and abs(g[1] - e[1]) < 1e-5 and abs(g[2] - e[2]) < 1e-9 for g, e in zip(got, expected))


def check_maps(recipes, source, build, workdir):
    """map_from_plink keeps the PLINK map's positions and cM values with the
    rate between them, a first point at 0 cM (the start of the map) and no
    other 0 cM point (PLINK's "no genetic position"), of the chromosome it is
    given only; map_constant gives a straight line; veltrane4 and corvisk
    accept the maps."""
    data = os.path.join(source, "example", "data")
    bim = os.path.join(data, "sim_study.bim")
    from_plink = os.path.join(workdir, "from_plink.map")
    constant = os.path.join(workdir, "constant.map")
    run([recipes, "map_from_plink", bim, "20", from_plink])
    run([recipes, "map_constant", "0.5", "1", "64000000", constant])
    with open(bim) as f:
        points = [(int(x[3]), float(x[2])) for x in (line.split() for line in f)]
    check(same_map(read_map(from_plink), expected_map(points)), "map_from_plink: the BIM's map differs")
    with open(constant) as f:
        check(f.read().split()[3:] == ["1", "0.5", "0.000000", "64000000", "0", "32.000000"],
              "map_constant: unexpected points")

    # The example's map starts at 0 cM: as a PLINK map, it comes back whole.
    example_map = read_map(os.path.join(data, "sim.map"))
    check(example_map[0][2] == 0, "sim.map no longer starts at 0 cM")
    plink_map = os.path.join(workdir, "sim.plink.map")
    with open(plink_map, "w") as f:
        f.writelines("20 site%d %s %d\n" % (i, c, p) for i, (p, _, c) in enumerate(example_map))
    from_example = os.path.join(workdir, "from_example.map")
    run([recipes, "map_from_plink", plink_map, "20", from_example])
    check(same_map(read_map(from_example), expected_map([(p, c) for p, _, c in example_map])),
          "map_from_plink: the example's map (first point at 0 cM) does not come back whole")

    # name, PLINK map lines (chromosome, name, cM, position), expected points (position, cM)
    rows = [("first point at 0 cM", ["20 a 0 1000", "20 b 0.5 2000", "20 c 1.5 4000"],
             [(1000, 0), (2000, 0.5), (4000, 1.5)]),
            ("0 cM after the first point", ["20 a 0.2 1000", "20 b 0 2000", "20 c 0.9 3000", "20 d 0 4000"],
             [(1000, 0.2), (3000, 0.9)]),
            ("first point by position at 0 cM, lines out of order", ["20 c 0 3000", "20 d 1.2 4000", "20 a 0 1000",
                                                                    "20 b 0.4 2000"],
             [(1000, 0), (2000, 0.4), (4000, 1.2)]),
            ("a repeated position keeps its genetic position", ["20 a 0 1000", "20 a2 0.3 1000", "20 b 0.8 2000"],
             [(1000, 0.3), (2000, 0.8)]),
            ("unplaced sites and negative cM", ["20 u 0.1 0", "20 n -1 500", "20 a 0.2 1000", "20 b 0.6 3000"],
             [(1000, 0.2), (3000, 0.6)]),
            # Chromosome 21 holds points at the same positions as 20 (with
            # more cM) and between them: none of them may show.
            ("two chromosomes, positions shared", ["20 a 0 1000", "21 x 0.7 1000", "20 b 0.4 2000", "21 y 2.5 1500",
                                                   "21 z 3.1 2000", "20 c 1.0 3000", "21 w 4.0 5000"],
             [(1000, 0), (2000, 0.4), (3000, 1.0)]),
            ("two chromosomes, tabs, the other first", ["19\tq\t5.0\t2500", "20\ta\t0.1\t1000",
                                                        "20\tb\t0.3\t2000"],
             [(1000, 0.1), (2000, 0.3)]),
            ("chromosome names that start alike", ["2 x 0.5 1500", "20 a 0.1 1000", "201 y 0.9 1200",
                                                   "20 b 0.3 2000", "2 z 4.0 2500"],
             [(1000, 0.1), (2000, 0.3)]),
            # A byte-order mark (as some editors save a file) before the
            # first point, which must not be lost with it.
            ("a byte-order mark before the first line", ["\ufeff20 a 0.1 1000", "20 b 0.3 2000", "20 c 0.4 3000"],
             [(1000, 0.1), (2000, 0.3), (3000, 0.4)]),
            ("CR LF line ends", ["20 a 0.1 1000\r", "20 b 0.3 2000\r"], [(1000, 0.1), (2000, 0.3)]),
            ("the largest position the programs read", ["20 a 0.1 1000", "20 b 0.3 2147483647"],
             [(1000, 0.1), (2147483647, 0.3)])]
    for name, lines, points in rows:
        path = os.path.join(workdir, "case.map")
        with open(path, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
        run([recipes, "map_from_plink", path, "20", path + ".out"])
        got = read_map(path + ".out")
        check(same_map(got, expected_map(points)), "map_from_plink, %s: %s, expected %s" % (name, got, points))

    # The file read once, through a pipe, from standard input (-), gzip, or
    # named with a leading - (which the tools would take for an option): the
    # same map as from the file.
    shutil.copy(plink_map, os.path.join(workdir, "-sim.plink.map"))
    with open(plink_map, "rb") as f, gzip.open(plink_map + ".gz", "wb") as g:
        g.write(f.read())
    for name, command in (("through a pipe", '"$0" map_from_plink <(cat "$1") 20 from_pipe.map'),
                          ("from standard input", '"$0" map_from_plink - 20 from_pipe.map < "$1"'),
                          ("gzip", '"$0" map_from_plink "$1.gz" 20 from_pipe.map'),
                          ("named -NAME", '"$0" map_from_plink -sim.plink.map 20 -from_pipe.map && '
                                          'mv -- -from_pipe.map from_pipe.map')):
        piped = os.path.join(workdir, "from_pipe.map")
        if os.path.exists(piped):
            os.remove(piped)
        status, error = run_status(["bash", "-c", command, recipes, plink_map], workdir)
        check(status == 0 and read_text(piped) == read_text(from_example),
              "map_from_plink %s: status %d, the map differs: %s" % (name, status, error))

    for genetic_map in (from_plink, constant, from_example):
        run([os.path.join(build, "veltrane4", "veltrane4"), "-h", "ref.hap.gz", "-l", "ref.legend.gz",
             "-g", "phased.hap.gz", "-m", genetic_map, "-int", str(FIRST), str(LAST), "-no_maf_align",
             "-o", os.path.join(workdir, "map_check")], cwd=os.path.join(workdir, "out"))
        run([os.path.join(build, "corvisk", "corvisk"), "--input-bed", "study", "--input-map", genetic_map,
             "--output-max", os.path.join(workdir, "map_check"), "--output-log", os.path.join(workdir, "map_check"),
             "--burn", "1", "--prune", "1", "--main", "1", "--seed", "1"], cwd=os.path.join(workdir, "out"))


# A small VCF of two chromosomes whose positions overlap (20 before 21 in the
# file): (chromosome, position, REF, ALT, phased GT of s1, s2, s3).
TWO_CHROMOSOMES = [("20", 100, "A", "G", ["0|1", "1|1", "0|0"]),
                   ("20", 200, "C", "T", ["1|0", "0|0", "0|1"]),
                   ("20", 300, "G", "A", ["0|0", "1|0", "1|1"]),
                   ("21", 50, "T", "C", ["1|1", "0|1", "1|0"]),
                   ("21", 150, "A", "C", ["0|0", "1|0", "0|1"]),
                   ("21", 250, "C", "G", ["0|1", "0|0", "1|1"])]
SAMPLES = ["s1", "s2", "s3"]

# The recipes that make the programs' inputs from a VCF: the files each
# writes, and the file, its header lines and the columns (1-based) of site
# name and position that list the sites it kept.
FROM_VCF = [("reference_to_hap_legend", ("hap.gz", "legend.gz", "samples"), ("legend.gz", 1, 1, 2)),
            ("study_to_gen", ("gen.gz", "samples"), ("gen.gz", 0, 2, 3)),
            ("study_to_plink", ("bed", "bim", "fam"), ("bim", 0, 2, 4)),
            ("phased_study_to_haps", ("hap.gz", "samples"), ("hap.gz", 0, 2, 3))]


def vcf_text(sites, samples=SAMPLES):
    return ("##fileformat=VCFv4.2\n##contig=<ID=20>\n##contig=<ID=21>\n"
            '##FORMAT=<ID=GT,Number=1,Type=String,Description="Genotype">\n'
            "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\t" + "\t".join(samples) + "\n"
            + "".join("\t".join([chrom, str(pos), ".", ref, alt, ".", ".", ".", "GT"] + gts) + "\n"
                      for chrom, pos, ref, alt, gts in sites))


def write_vcf(path, sites, samples=SAMPLES, start=""):
    """A VCF of the sites, after START (a byte-order mark, say)."""
    with open(path, "w", encoding="utf-8") as f:
        f.write(start + vcf_text(sites, samples))


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def read_text(path):
    with (gzip.open(path, "rt") if path.endswith(".gz") else open(path)) as f:
        return f.read()


def contents(directory):
    """{name: bytes} of the files in a directory (for a subdirectory, the
    names it holds; for a pipe, "fifo")."""
    def entry(path):
        if os.path.isdir(path):
            return sorted(os.listdir(path))
        if stat.S_ISFIFO(os.stat(path).st_mode):
            return "fifo"
        return read_bytes(path)
    return {f: entry(os.path.join(directory, f)) for f in os.listdir(directory)}


def make_files(directory, files):
    """Writes files {name: text} into a directory; None makes an empty
    subdirectory, "fifo" a named pipe."""
    for name, text in files.items():
        path = os.path.join(directory, name)
        if text is None:
            os.mkdir(path)
        elif text == "fifo":
            os.mkfifo(path)
        else:
            with open(path, "w", encoding="utf-8", newline="") as f:
                f.write(text)


def check_refused(name, status, error, directory, before, expected_words, tool_said=False):
    """A refused conversion: status 1, one line on standard error starting
    "ERROR: " and holding every expected word (after the failing tool's own
    message when tool_said, else alone), and the directory as it was (no new
    or partial file, no scratch directory, the older output file
    unchanged)."""
    check(status == 1, "%s: status %d, expected 1" % (name, status))
    lines = error.splitlines()
    errors = [line for line in lines if line.startswith("ERROR: ")]
    check(len(errors) == 1 and errors[0] == lines[-1] and (tool_said or len(lines) == 1)
          and all(w in errors[0] for w in expected_words),
          "%s: message %r lacks one of %s" % (name, error.strip(), expected_words))
    after = contents(directory)
    check(after == before, "%s: the directory changed: %s, expected %s" % (name, sorted(after), sorted(before)))


def fresh_directory(workdir, name, sites, samples=SAMPLES, start=""):
    """A new directory holding in.vcf (its text after START) and an older
    output file out.samples that a refused conversion must leave as it was;
    returns the directory and its files' contents."""
    directory = tempfile.mkdtemp(prefix=re.sub(r"[^a-z0-9]+", "_", name.lower()), dir=workdir)
    write_vcf(os.path.join(directory, "in.vcf"), sites, samples, start)
    with open(os.path.join(directory, "out.samples"), "w") as f:
        f.write("an older file\n")
    return directory, contents(directory)


def check_one_chromosome(recipes, workdir):
    """Each recipe from VCF keeps the chromosome it is given, in the VCF's
    order, and leaves the other out (from a VCF that starts with a
    byte-order mark as well, and into a PREFIX holding a comma, which
    bcftools reads as a separator); a chromosome the file does not hold, or
    a CHROM that names more than one or a part of one, is refused with
    nothing written; the former form without a chromosome is refused with
    the step's usage."""
    for step, extensions, (listing, header, name_column, pos_column) in FROM_VCF:
        for chrom, start, prefix in (("20", "", "out"), ("21", "", "out"), ("21", "\ufeff", "out"),
                                     ("21", "", "out,1")):
            name = "%s %s%s into %s" % (step, chrom, " after a byte-order mark" if start else "", prefix)
            directory, _ = fresh_directory(workdir, name, TWO_CHROMOSOMES, start=start)
            status, error = run_status([recipes, step, "in.vcf", chrom, prefix], directory)
            if not check(status == 0, "%s: status %d: %s" % (name, status, error)):
                continue
            check(set(os.listdir(directory)) == {"in.vcf", "out.samples"} | {"%s.%s" % (prefix, e) for e in extensions},
                  "%s: wrote %s" % (name, sorted(os.listdir(directory))))
            rows = [line.split() for line in read_text(os.path.join(directory, prefix + "." + listing)).splitlines()]
            rows = rows[header:]
            check([int(r[pos_column - 1]) for r in rows] == [s[1] for s in TWO_CHROMOSOMES if s[0] == chrom]
                  and all(r[name_column - 1].startswith(chrom + ":") for r in rows),
                  "%s: kept the sites %s" % (name, [r[name_column - 1] for r in rows]))
        for chrom in ("22", "chr20"):
            name = "%s on absent chromosome %s" % (step, chrom)
            directory, before = fresh_directory(workdir, name, TWO_CHROMOSOMES)
            status, error = run_status([recipes, step, "in.vcf", chrom, "out"], directory)
            check_refused(name, status, error, directory, before,
                          ["in.vcf", "no biallelic SNP on chromosome %s " % chrom, "file: 20 21)", "nothing written"])
        # bcftools would take a list, a region or an exclusion in the place
        # of the chromosome; a blank is no part of a chromosome name.
        for chrom, words in (("20,21", ["CHROM names one chromosome (such as 20 or chr20), not [20,21], which "
                                        "bcftools reads as a list (,), a region (:) or an exclusion (^); convert one "
                                        "chromosome at a time; nothing written"]),
                             ("20:1-250", ["not [20:1-250]"]), ("^21", ["not [^21]"]),
                             ("20 21", ["CHROM [20 21] is not a chromosome name as a VCF writes one"])):
            name = "%s on CHROM %s" % (step, chrom)
            directory, before = fresh_directory(workdir, name, TWO_CHROMOSOMES)
            status, error = run_status([recipes, step, "in.vcf", chrom, "out"], directory)
            check_refused(name, status, error, directory, before, words)
        name = "%s without a chromosome" % step
        directory, before = fresh_directory(workdir, name, TWO_CHROMOSOMES)
        status, error = run_status([recipes, step, "in.vcf", "out"], directory)
        check_refused(name, status, error, directory, before, ["takes 3 arguments", step + " "])


def check_reference_calls(recipes, workdir):
    """reference_to_hap_legend converts a phased panel with no missing call
    code for code, and refuses, with nothing written, a panel of chromosome 21
    with one unphased, missing or haploid call (sample s3 at 21:150),
    naming the file, the sample, the site and the kind of call. The same
    call on chromosome 20, which the conversion leaves out, does not stop
    it."""
    rows = [("an unphased heterozygote", "0/1", "an unphased genotype"),
            ("an unphased homozygote", "1/1", "an unphased genotype"),
            ("a missing call .|.", ".|.", "a missing call"),
            ("a missing call ./.", "./.", "a missing call"),
            ("a missing call .", ".", "a missing call"),
            ("a half-missing call 0|.", "0|.", "a missing call"),
            ("a haploid call 1", "1", "a haploid call")]
    for what, gt, kind in rows:
        for chrom in ("21", "20"):
            sites = [(c, p, r, a, gts[:2] + [gt] if (c, p) == (chrom, 150 if chrom == "21" else 200) else gts)
                     for c, p, r, a, gts in TWO_CHROMOSOMES]
            name = "reference_to_hap_legend with %s on chromosome %s" % (what, chrom)
            directory, before = fresh_directory(workdir, name, sites)
            status, error = run_status([recipes, "reference_to_hap_legend", "in.vcf", "21", "out"], directory)
            if chrom == "21":
                check_refused(name, status, error, directory, before,
                              ["in.vcf: the reference panel must be phased with no missing calls", "sample s3 ",
                               kind + " at site 21:150_A_C", "nothing written"])
            else:
                check(status == 0, "%s: status %d: %s" % (name, status, error))
    directory, _ = fresh_directory(workdir, "reference_to_hap_legend phased", TWO_CHROMOSOMES)
    run([recipes, "reference_to_hap_legend", "in.vcf", "21", "out"], cwd=directory)
    codes = [line.split() for line in read_text(os.path.join(directory, "out.hap.gz")).splitlines()]
    expected = [[a for gt in gts for a in gt.split("|")] for c, _, _, _, gts in TWO_CHROMOSOMES if c == "21"]
    check(codes == expected, "reference_to_hap_legend: hap codes %s, expected %s" % (codes, expected))
    check(read_text(os.path.join(directory, "out.samples")).split()[4::4] == SAMPLES,
          "reference_to_hap_legend: samples differ")


def check_failures(recipes, workdir):
    """Every step that fails ends with one ERROR line and status 1 and leaves
    the directory as it was: numbers map_constant makes no map of, a
    chromosome a PLINK map does not hold, a PLINK map that would give a map
    the programs refuse or that holds a bad number, a CHROM naming more than
    one chromosome, an output that is a directory, a pipe or an input, files
    whose lines end in CR alone, plink1.9 refusing a sample name with a space
    or a site twice (its reason quoted), and files the tools cannot read or
    refuse."""
    plink_map = "20 a 0.1 1000\n21 b 0.2 1000\n20 c 0.3 2000\n"
    older = {"old.map": "an older map\n"}
    sample_file = "ID_1 ID_2 missing\n0 0 0\ns1 s1 0\ns2 s2 0\n"
    spaced = (TWO_CHROMOSOMES, ["s1", "s 2", "s3"])
    twice = (TWO_CHROMOSOMES[:2] + [TWO_CHROMOSOMES[1]] + TWO_CHROMOSOMES[2:], SAMPLES)
    two = (TWO_CHROMOSOMES, SAMPLES)
    # name, the VCF in the directory (sites, samples), other files (name: text), arguments, expected words,
    # whether the failing tool's message comes first
    rows = [("map_constant rate with a decimal comma", two, older, ["map_constant", "1,5", "1", "2000", "old.map"],
             ["map_constant: the rate must be a number", "not [1,5]", "nothing written"], False),
            ("map_constant rate not a number", two, {}, ["map_constant", "abc", "1", "2000", "new.map"],
             ["not [abc]", "nothing written"], False),
            ("map_constant negative rate", two, {}, ["map_constant", "-1", "1", "2000", "new.map"],
             ["not [-1]"], False),
            ("map_constant empty rate", two, {}, ["map_constant", "", "1", "2000", "new.map"],
             ["not []"], False),
            ("map_constant rate in exponent notation", two, {}, ["map_constant", "1e-3", "1", "2000",
                                                                              "new.map"], ["not [1e-3]"], False),
            ("map_constant first position not whole", two, {}, ["map_constant", "1", "1.5", "2000",
                                                                             "new.map"],
             ["FIRST_BP must be a whole number of base pairs, not [1.5]"], False),
            ("map_constant negative last position", two, {}, ["map_constant", "1", "1", "-2000", "new.map"],
             ["LAST_BP must be a whole number of base pairs, not [-2000]"], False),
            ("map_constant first position at the last", two, {}, ["map_constant", "1", "2000", "2000",
                                                                               "new.map"],
             ["FIRST_BP (2000) must be below LAST_BP (2000)"], False),
            ("map_constant into a missing directory", two, {}, ["map_constant", "1", "1", "2000",
                                                                             "no/new.map"],
             ["cannot write beside no/new.map"], False),
            ("map_from_plink absent chromosome", two, dict(older, **{"in.map": plink_map}),
             ["map_from_plink", "in.map", "22", "old.map"],
             ["in.map holds no line on chromosome 22 (the chromosomes in the file: 20 21); nothing written"], False),
            ("map_from_plink chromosome named otherwise", two, {"in.map": plink_map},
             ["map_from_plink", "in.map", "chr20", "new.map"], ["no line on chromosome chr20 ", "file: 20 21)"], False),
            ("map_from_plink empty file", two, {"in.map": ""}, ["map_from_plink", "in.map", "20", "new.map"],
             ["no line on chromosome 20 (the chromosomes in the file: none)"], False),
            ("map_from_plink missing file", two, {}, ["map_from_plink", "no.map", "20", "new.map"],
             ["map_from_plink: cannot read no.map; nothing written"], True),
            ("map_from_plink without a chromosome", two, {"in.map": plink_map},
             ["map_from_plink", "in.map", "new.map"],
             ["takes 3 arguments: map_from_plink PLINK.map|PLINK.bim CHROM OUT.map"], False),
            ("map_from_plink chromosome 2, the file holding 20 and 21", two, dict(older, **{"in.map": plink_map}),
             ["map_from_plink", "in.map", "2", "old.map"],
             ["in.map holds no line on chromosome 2 (the chromosomes in the file: 20 21); nothing written"], False),
            # Maps the programs would refuse.
            ("map_from_plink 0 cM everywhere (a BIM made from a VCF)", two,
             dict(older, **{"in.map": "20 a 0 1000\n20 b 0 2000\n21 c 0.5 3000\n"}),
             ["map_from_plink", "in.map", "20", "old.map"],
             ["in.map gives no genetic position on chromosome 20: no line there has a position and a cM value above 0",
              "map_constant", "nothing written"], False),
            ("map_from_plink one line on the chromosome", two, {"in.map": "21 x 0.1 500\n20 a 0.3 1000\n21 y 0.9 2000\n"},
             ["map_from_plink", "in.map", "20", "new.map"],
             ["in.map gives 1 point on chromosome 20, at position 1000 (line 2); the programs need at least 2 points",
              "nothing written"], False),
            ("map_from_plink one point left once 0 cM is dropped", two, {"in.map": "20 a 0.3 1000\n20 b 0 2000\n"},
             ["map_from_plink", "in.map", "20", "new.map"], ["gives 1 point on chromosome 20, at position 1000 (line 1)"],
             False),
            ("map_from_plink cM falling as the position rises", two,
             dict(older, **{"in.map": "20 a 0.3 1000\n21 x 0.1 1500\n20 b 0.2 2000\n20 c 0.9 3000\n"}),
             ["map_from_plink", "in.map", "20", "old.map"],
             ["in.map: on chromosome 20 the genetic position falls from 0.3 cM at position 1000 (line 1) to 0.2 cM at "
              "position 2000 (line 3); the programs refuse a map whose cM value falls", "nothing written"], False),
            ("map_from_plink CR-only line ends", two, {"in.map": "20 a 0.1 1000\r20 b 0.3 2000\r20 c 0.4 3000\r"},
             ["map_from_plink", "in.map", "20", "new.map"],
             ["in.map, line 1, holds a carriage return (CR) before its end: lines end in LF or CR LF, not in CR alone",
              "nothing written"], False),
            ("map_from_plink position in exponent notation", two, {"in.map": "20 a 0.1 1000\n20 b 0.3 2e3\n"},
             ["map_from_plink", "in.map", "20", "new.map"],
             ["in.map, line 2 has the position [2e3]; a position is a whole number up to 2147483647"], False),
            ("map_from_plink position beyond 2147483647", two, {"in.map": "20 a 0.1 1000\n20 b 0.3 2147483648\n"},
             ["map_from_plink", "in.map", "20", "new.map"], ["line 2 has the position [2147483648]"], False),
            ("map_from_plink cM not a number", two, {"in.map": "21 x y 5\n20 a 0.1 1000\n20 b 0,3 2000\n"},
             ["map_from_plink", "in.map", "20", "new.map"], ["in.map, line 3 has the cM value [0,3], not a number"],
             False),
            ("map_from_plink three fields", two, {"in.map": "20 a 1000\n20 b 2000\n"},
             ["map_from_plink", "in.map", "20", "new.map"],
             ["in.map, line 1 has 3 fields; a PLINK map line has 4 (chromosome, name, cM, position)"], False),
            # CHROM names one chromosome in every step that takes one.
            ("map_from_plink a list of chromosomes", two, {"in.map": plink_map},
             ["map_from_plink", "in.map", "20,21", "new.map"],
             ["CHROM names one chromosome (such as 20 or chr20), not [20,21], which bcftools reads as a list"], False),
            # Outputs that are no file to write, or an input.
            ("map_from_plink into a directory", two, {"in.map": plink_map, "dir": None},
             ["map_from_plink", "in.map", "20", "dir"], ["the output [dir] is a directory, not a file"], False),
            ("map_constant into a directory", two, {"dir": None}, ["map_constant", "1", "1", "2000", "dir"],
             ["map_constant: the output [dir] is a directory, not a file; nothing written"], False),
            ("map_constant into a named pipe", two, {"pipe": "fifo"}, ["map_constant", "1", "1", "2000", "pipe"],
             ["the output [pipe] is not a regular file (a device or a pipe)"], False),
            ("map_constant into a name ending in /", two, {}, ["map_constant", "1", "1", "2000", "new/"],
             ["OUT.map [new/] names no file"], False),
            ("map_from_plink over its input", two, {"in.map": plink_map}, ["map_from_plink", "in.map", "20", "./in.map"],
             ["the output [./in.map] is the input [in.map]; name another output; nothing written"], False),
            ("study_to_gen over its input", two, {"in.gen.gz": vcf_text(TWO_CHROMOSOMES)},
             ["study_to_gen", "in.gen.gz", "20", "in"],
             ["the output [in.gen.gz] is the input [in.gen.gz]"], False),
            ("study_to_plink into a directory", two, {"out.bim": None}, ["study_to_plink", "in.vcf", "20", "out"],
             ["the output [out.bim] is a directory"], False),
            # Positions beyond what the programs read.
            ("map_constant last position beyond 2147483647", two, {}, ["map_constant", "1", "1", "999999999999",
                                                                     "new.map"],
             ["LAST_BP (999999999999) is beyond 2147483647, the largest position the programs read; nothing written"],
             False),
            ("map_constant first position beyond 2147483647", two, {}, ["map_constant", "1", "2147483648",
                                                                      "3000000000", "new.map"],
             ["FIRST_BP (2147483648) is beyond 2147483647"], False),
            ("study_to_plink sample name with a space", spaced, {}, ["study_to_plink", "in.vcf", "20", "out"],
             ["study_to_plink: plink1.9 could not convert in.vcf, nothing written: Error: VCF/BCF2 sample ID contains "
              "space(s). Use"], False),
            ("study_to_plink site twice", twice, {}, ["study_to_plink", "in.vcf", "20", "out"],
             ["plink1.9 could not convert in.vcf, nothing written: Error: Duplicate ID '20:200_C_T'."], False),
            ("vcf_to_plink sample name with a space", spaced, {}, ["vcf_to_plink", "in.vcf", "out"],
             ["vcf_to_plink: plink1.9 could not convert in.vcf, nothing written: Error: VCF/BCF2 sample ID"], False),
            ("study_to_plink missing file", two, {}, ["study_to_plink", "no.vcf", "20", "out"],
             ["study_to_plink: bcftools could not convert no.vcf (its message above); nothing written"], True)]
    for step in ("reference_to_hap_legend", "study_to_gen", "phased_study_to_haps"):
        rows.append(("%s missing file" % step, two, {}, [step, "no.vcf", "20", "out"],
                     ["%s: bcftools could not convert no.vcf (its message above); nothing written" % step], True))
    # HAPS and GEN lines of two sites for the two samples of sample_file; the
    # sample file of three samples does not match them.
    haps = "20:1 a 100 A G 0 1 1 1\n20:2 b 200 C T 1 0 0 0\n"
    gen = "20:1 a 100 A G 0 1 0 0 0 1\n20:2 b 200 C T 1 0 0 0 1 0\n"
    three = sample_file + "s3 s3 0\n"
    for step, text in (("haps_to_vcf", haps), ("gen_to_vcf", gen)):
        rows += [("%s missing file" % step, two, {}, [step, "no.txt", "s.sample", "20", "out.vcf.gz"],
                  ["%s: cannot read no.txt; nothing written" % step], True),
                 ("%s samples not matching" % step, two, {"in.txt": text, "s.sample": three},
                  [step, "in.txt", "s.sample", "20", "out.vcf.gz"],
                  ["%s: bcftools could not convert in.txt (its message above); nothing written" % step], True),
                 ("%s a region for a chromosome" % step, two, {"in.txt": text, "s.sample": sample_file},
                  [step, "in.txt", "s.sample", "20:1-150", "out.vcf.gz"],
                  ["CHROM names one chromosome (such as 20 or chr20), not [20:1-150]"], False),
                 ("%s into a directory" % step, two, {"in.txt": text, "s.sample": sample_file, "dir": None},
                  [step, "in.txt", "s.sample", "20", "dir"], ["%s: the output [dir] is a directory" % step], False),
                 ("%s over its sample file" % step, two, {"in.txt": text, "s.sample": sample_file},
                  [step, "in.txt", "s.sample", "20", "s.sample"], ["the output [s.sample] is the input [s.sample]"],
                  False),
                 ("%s CR-only line ends" % step, two, {"in.txt": text.replace("\n", "\r"), "s.sample": sample_file},
                  [step, "in.txt", "s.sample", "20", "out.vcf.gz"],
                  ["%s: in.txt, line 1, holds a carriage return (CR) before its end" % step], False),
                 ("%s sample file with CR-only line ends" % step, two,
                  {"in.txt": text, "s.sample": sample_file.replace("\n", "\r")},
                  [step, "in.txt", "s.sample", "20", "out.vcf.gz"],
                  ["s.sample, line 1, holds a carriage return (CR) before its end"], False)]
    for name, (sites, samples), files, args, words, tool_said in rows:
        directory, _ = fresh_directory(workdir, name, sites, samples)
        make_files(directory, files)
        before = contents(directory)
        status, error = run_status([recipes] + args, directory)
        check_refused(name, status, error, directory, before, words, tool_said)

    # The same files with the matching sample file convert (the rows above
    # fail for the reason they name).
    # bcftools takes the two input names as one, split at a comma: names
    # with a comma convert as well.
    for step, text in (("haps_to_vcf", haps), ("gen_to_vcf", gen)):
        for sample, out in (("s.sample", "out.vcf.gz"), ("s,1.sample", "out,1.vcf.gz")):
            directory, _ = fresh_directory(workdir, step + " matching", TWO_CHROMOSOMES)
            for file_name, body in (("in.txt", text), (sample, sample_file)):
                with open(os.path.join(directory, file_name), "w") as f:
                    f.write(body)
            status, error = run_status([recipes, step, "in.txt", sample, "20", out], directory)
            check(status == 0 and sorted(os.listdir(directory)) == sorted(["in.txt", "in.vcf", "out.samples", out,
                                                                          sample]),
                  "%s with matching samples %s: status %d, files %s: %s" % (step, sample, status,
                                                                           os.listdir(directory), error))
            if status == 0:
                check(run(["bcftools", "query", "-l", os.path.join(directory, out)]).split() == ["s1", "s2"],
                      "%s with matching samples %s: the samples differ" % (step, sample))

    # gen_to_vcf writes DS, the expected count of ALT worked by hand from the
    # GEN's probabilities (P(het) + 2 P(hom ALT)), and no DS where the call
    # is missing (no genotype above 0.34: 0.33 0.33 0.33, or 0 0 0).
    probabilities = ("20:1 a 100 A G 0.1 0.6 0.3 0 0.2 0.8\n"
                     "20:2 b 200 C T 0.33 0.33 0.33 0.7 0.2 0.1\n"
                     "20:3 c 300 G A 0 0 0 0.001 0.001 0.998\n")
    expected = [["100", "0/1", "1.2", "1/1", "1.8"], ["200", "./.", ".", "0/0", "0.4"],
                ["300", "./.", ".", "1/1", "1.997"]]
    directory = tempfile.mkdtemp(prefix="dosage", dir=workdir)
    make_files(directory, {"in.gen": probabilities, "s.sample": sample_file})
    run([recipes, "gen_to_vcf", "in.gen", "s.sample", "20", "out.vcf.gz"], cwd=directory)
    got = [line.split("\t") for line in run(["bcftools", "query", "-f", "%POS[\t%GT\t%DS]\n",
                                              os.path.join(directory, "out.vcf.gz")]).splitlines()]
    check(len(got) == len(expected) and all(
        len(g) == len(e) and all(a == b or (b != "." and a != "." and abs(float(a) - float(b)) < 1e-6)
                                 for a, b in zip(g, e)) for g, e in zip(got, expected)),
          "gen_to_vcf: POS, GT and DS %s, expected %s" % (got, expected))

    # map_constant writes what it is given, worked by hand: cM = position x rate / 1e6.
    for rate, first, last, expected in (("1", "1", "2000000", ["1", "1", "0.000001", "2000000", "0", "2.000000"]),
                                        ("0.25", "0", "4000000", ["0", "0.25", "0.000000", "4000000", "0", "1.000000"]),
                                        (".5", "1000000", "3000000", ["1000000", ".5", "0.500000", "3000000", "0",
                                                                      "1.500000"]),
                                        ("0", "1", "10", ["1", "0", "0.000000", "10", "0", "0.000000"]),
                                        ("1", "1", "2147483647", ["1", "1", "0.000001", "2147483647", "0",
                                                                  "2147.483647"])):
        path = os.path.join(workdir, "constant_case.map")
        status, error = run_status([recipes, "map_constant", rate, first, last, path], workdir)
        check(status == 0 and read_text(path).split()[3:] == expected,
              "map_constant %s %s %s: status %d, map %s: %s" % (rate, first, last, status,
                                                               read_text(path).split()[3:] if status == 0 else "",
                                                               error))


def anchors(text):
    """The link anchors of a Markdown page's headings."""
    return {re.sub(r"[^a-z0-9 _-]", "", line.lstrip("#").strip().lower()).replace(" ", "-")
            for line in text.splitlines() if line.startswith("#")}


def check_doc_links(source):
    """Links between the two pages (and within each) name existing headings."""
    pages = {}
    for name in ("vcf.md", "file-formats.md"):
        with open(os.path.join(source, "docs", name)) as f:
            pages[name] = f.read()
    for name, text in pages.items():
        for target, anchor in re.findall(r"\]\(([a-z-]*\.md)?#([^)]+)\)", text):
            target = target or name
            check(target in pages and anchor in anchors(pages[target]),
                  "docs/%s: link to %s#%s names no heading" % (name, target, anchor))


def check_doc_quotes(source):
    """Every sh block of docs/vcf.md is a copy of lines of the recipes or of
    example/vcf.sh, so that the page shows the commands this test runs."""
    scripts = ""
    for name in ("scripts/vcf_recipes.sh", "example/vcf.sh"):
        with open(os.path.join(source, name)) as f:
            scripts += f.read()
    with open(os.path.join(source, "docs", "vcf.md")) as f:
        blocks = f.read().split("```sh\n")[1:]
    check(len(blocks) >= 10, "docs/vcf.md: only %d sh blocks" % len(blocks))
    for block in blocks:
        block = block.split("```")[0]
        check(block in scripts, "docs/vcf.md quotes commands that the scripts do not hold:\n" + block)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    build, source = (os.path.abspath(a) for a in sys.argv[1:])
    for tool in ("bcftools", "plink1.9"):
        if shutil.which(tool) is None:
            sys.exit("FAILED: %s is not installed (scripts/install-deps.sh installs it)" % tool)
    data = os.path.join(source, "example", "data")
    recipes = os.path.join(source, "scripts", "vcf_recipes.sh")
    with tempfile.TemporaryDirectory() as workdir:
        # A slice of the example keeps the test to seconds; the reference
        # panel goes in as BCF, the study as gzip VCF.
        region = "%s:%d-%d" % (CHROM, FIRST, LAST)
        sliced = {"ref": os.path.join(workdir, "sim_ref.bcf"), "study": os.path.join(workdir, "sim_study.vcf.gz")}
        for part, output_type in (("ref", "b"), ("study", "z")):
            run(["bcftools", "view", "-t", region, "-O" + output_type, "-o", sliced[part],
                 os.path.join(data, "sim_%s.vcf.gz" % part)])
        env = dict(os.environ, VCF_REF=sliced["ref"], VCF_STUDY=sliced["study"], VCF_CHROM=CHROM,
                   VCF_FROM=str(FIRST), VCF_TO=str(LAST))
        out = os.path.join(workdir, "out")
        run([os.path.join(source, "example", "vcf.sh"), build, out], env=env)

        study, ref = read_vcf(sliced["study"]), read_vcf(sliced["ref"])
        check(len(study[1]) > 50 and len(ref[1]) > 150, "the slice holds too few sites")
        truth = truth_counts(os.path.join(data, "sim_truth.haps.gz"))
        # name, result VCF, all reference sites (imputation) or typed sites, typed genotypes kept exactly,
        # missing study genotypes kept missing (else every genotype is filled), made from a GEN file
        routes = [("corvisk (PLINK route)", "corvisk_bed.vcf.gz", False, True, False, False),
                  ("corvisk (GEN route)", "corvisk_gen.vcf.gz", False, True, False, False),
                  ("veltrane4", "veltrane4.vcf.gz", True, False, False, True),
                  ("veltrane2", "veltrane2.vcf.gz", True, True, True, True),
                  ("veltrane2 -phase", "veltrane2_haps.vcf.gz", False, True, False, False)]
        for name, vcf, all_sites, exact, keeps_missing, from_gen in routes:
            check_route(name, os.path.join(out, vcf), study, ref, truth, all_sites, exact, keeps_missing)
            check_plink_reads(recipes, vcf.split(".")[0], os.path.join(out, vcf), workdir)
            if from_gen:
                check_dosage(name, os.path.join(out, vcf))

        # The files handed to the programs, and corvisk's phased files, code REF as allele 0.
        for name, columns, source_sites in [("study.bim", (5, 6, 4), study[1]),
                                            ("study.gen.gz", (4, 5, 3), study[1]),
                                            ("ref.legend.gz", (3, 4, 2), ref[1]),
                                            ("corvisk_bed.haps", (4, 5, 3), study[1]),
                                            ("corvisk_gen.haps", (4, 5, 3), study[1]),
                                            ("phased.hap.gz", (4, 5, 3), study[1])]:
            check_allele_columns(name, os.path.join(out, name), columns, source_sites)
        check_maps(recipes, source, build, workdir)
        check_one_chromosome(recipes, workdir)
        check_reference_calls(recipes, workdir)
        check_plink_inputs(recipes, workdir)
        check_failures(recipes, workdir)
    check_doc_quotes(source)
    check_doc_links(source)

    for message in failures:
        print("FAILED: " + message)
    if failures:
        sys.exit(1)
    print("all routes keep positions, REF/ALT and genotypes")


if __name__ == "__main__":
    main()
