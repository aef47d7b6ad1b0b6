#!/usr/bin/env python3
"""A region in pieces (scripts/chromosome_in_pieces.sh) on the example data:
runs veltrane2 once over the whole region as example/veltrane2.sh does, then
the script over the same region in three pieces (two at a time, -o_gz), and
checks that the joined results hold every site of the one run exactly once and
in the same order (imputed genotypes and info table, its header once), that
the first piece starts and ends on a site (both ends of -int are written) and
that the accuracy at the untyped sites (scripts/eval_r2.py against the truth)
is within 0.01 of the one run's, and that each piece said as it ended how
many sites it wrote. Then the script's refusals, a piece that veltrane2
refuses, a piece whose veltrane2 or whose shell is killed (nothing joined),
a piece with no site to write, and that veltrane2's refusal of a region
over 7 Mb points to a section of the README that exists.

Usage: chromosome_in_pieces_test.py BUILD_DIR SOURCE_DIR
"""

import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def run(cmd):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def must(cmd):
    done = run(cmd)
    if done.returncode != 0:
        sys.exit("FAILED (status %d): %s\n%s%s" % (done.returncode, " ".join(cmd), done.stdout[-3000:],
                                                   done.stderr[-3000:]))
    return done.stdout


def lines(path):
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rt") as f:
        return f.read().splitlines()


def r2_untyped(source, data, gen):
    out = must([sys.executable, os.path.join(source, "scripts", "eval_r2.py"),
                os.path.join(data, "sim_truth.haps.gz"), gen,
                "--typed", os.path.join(data, "sim_study_typed.haps")])
    return float(out.strip().splitlines()[-1].split("=")[1])


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    build, source = (os.path.abspath(a) for a in sys.argv[1:])
    veltrane2 = os.path.join(build, "veltrane2", "veltrane2")
    script = os.path.join(source, "scripts", "chromosome_in_pieces.sh")
    data = os.path.join(source, "example", "data")
    inputs = ["-g", os.path.join(data, "sim_study.gen"), "-sample_g", os.path.join(data, "sim_study.sample"),
              "-h", os.path.join(data, "sim_ref.hap.gz"), "-l", os.path.join(data, "sim_ref.legend"),
              "-m", os.path.join(data, "sim.map"), "-seed", "7"]
    tmp = tempfile.mkdtemp(prefix="chromosome_in_pieces_")

    # One run over the whole example region.
    whole = os.path.join(tmp, "whole")
    must([veltrane2] + inputs + ["-int", "1000000", "2500000", "-o", whole])
    whole_gen = lines(whole)
    whole_info = lines(whole + "_info")
    sites = [l.split()[:5] for l in whole_gen]
    positions = [int(s[2]) for s in sites]

    # The region from the first to the last site, cut so that the first piece
    # ends on a site: three pieces of m bases, m reaching the first site p at
    # or beyond a third of the sites' span, so that piece01 is [first, p].
    first = positions[0]
    p = next(x for x in positions if 3 * (x + 1 - first) >= positions[-1] + 1 - first)
    m = p + 1 - first
    last = first + 3 * m - 1
    piece_kb = (m + 999) // 1000
    out = os.path.join(tmp, "pieces", "out")
    done = run([script, "-piece", str(piece_kb), "-jobs", "2", str(first), str(last), veltrane2] + inputs
               + ["-o", out, "-o_gz"])
    if not check(done.returncode == 0, "pieces: status %d\n%s%s" % (done.returncode, done.stdout, done.stderr)):
        return
    plan = [(int(a), int(b)) for a, b in re.findall(r"^piece\d+: -int (\d+) (\d+)$", done.stdout, re.M)]
    check(plan == [(first, p), (p + 1, p + m), (p + m + 1, last)],
          "pieces: plan %s, expected [%d, %d] and two more pieces of %d to %d" % (plan, first, p, m, last))
    # A line per piece as it ends, with the sites of its interval in the one run.
    for k, (a, b) in enumerate([(first, p), (p + 1, p + m), (p + m + 1, last)]):
        line = "piece %02d of 3 (%d-%d) ended: %d sites" % (k + 1, a, b, sum(a <= x <= b for x in positions))
        check(re.search("^" + re.escape(line) + "$", done.stdout, re.M), "progress: no line %r in\n%s"
              % (line, done.stdout))

    must(["gzip", "-t", out + ".gz"])
    joined = [l.split()[:5] for l in lines(out + ".gz")]
    check(joined == sites, "imputed genotypes: %d joined sites against %d of the one run, first difference %s"
          % (len(joined), len(sites), next(((a, b) for a, b in zip(joined, sites) if a != b), "at the end")))
    info = lines(out + "_info")
    check(info[0] == whole_info[0] and sum(l.startswith("snp_id") for l in info) == 1,
          "info table: header %r, %d header lines" % (info[0], sum(l.startswith("snp_id") for l in info)))
    key = lambda l: l.split()[:5] + l.split()[8:9]
    check([key(l) for l in info[1:]] == [key(l) for l in whole_info[1:]],
          "info table: the sites and types differ from the one run's (%d lines against %d)"
          % (len(info), len(whole_info)))

    r2_whole, r2_pieces = r2_untyped(source, data, whole), r2_untyped(source, data, out + ".gz")
    print("r2 at untyped sites: one run %.4f, three pieces %.4f" % (r2_whole, r2_pieces))
    check(abs(r2_whole - r2_pieces) <= 0.01, "r2 of the pieces %.4f, of the one run %.4f" % (r2_pieces, r2_whole))

    kept = sorted(os.listdir(out + "_pieces"))
    expected = sorted("piece0%d%s" % (k, s) for k in (1, 2, 3)
                      for s in (".log", "_summary", "_warnings", "_info_by_sample", "_samples"))
    check(kept == expected, "files kept per piece: %s" % kept)

    # Stand-ins for veltrane2 that run it, except for the piece starting at
    # 1500000 (the second of three pieces of 500 kb): one kills itself, the
    # other kills the shell that runs the piece, so that no status is
    # recorded for it.
    stand_ins = {}
    for name, victim in (("kills_itself", "$$"), ("kills_its_shell", "$PPID")):
        stand_ins[name] = os.path.join(tmp, name + ".sh")
        with open(stand_ins[name], "w") as f:
            f.write('#!/usr/bin/env bash\ncase " $* " in *" -int 1500000 "*) kill -KILL %s; exit 0 ;; esac\n'
                    'exec "%s" "$@"\n' % (victim, veltrane2))
        os.chmod(stand_ins[name], 0o755)

    # Refusals before any run, a piece that veltrane2 refuses, pieces killed
    # (nothing is joined), and a piece whose interval holds no site (the
    # others are joined).
    short = ["-iter", "3", "-burnin", "1"]
    rows = [
        ("-int given", ["1000000", "2500000", veltrane2] + inputs + ["-int", "1", "2", "-o", out], 1,
         "give the region as FIRST LAST, not with -int"),
        ("no -o", ["1000000", "2500000", veltrane2] + inputs, 1, "must name the result with -o OUT"),
        ("buffer written", ["1000000", "2500000", veltrane2] + inputs + ["-o", out, "-include_buffer_in_output"], 1,
         "-include_buffer_in_output is not taken: it writes the buffer sites too"),
        ("start after end", ["2500000", "1000000", veltrane2] + inputs + ["-o", out], 1,
         "FIRST (2500000) is after LAST (1000000)"),
        ("piece not a number", ["-piece", "5Mb", "1000000", "2500000", veltrane2] + inputs + ["-o", out], 1,
         "-piece must be a whole number, not [5Mb]"),
        ("summary named", ["1000000", "2500000", veltrane2] + inputs + ["-o", out, "-r", os.path.join(tmp, "s")], 1,
         "-r is not taken: every piece would write the same file"),
        ("warnings named", ["1000000", "2500000", veltrane2] + inputs + ["-w", os.path.join(tmp, "w"), "-o", out], 1,
         "-w is not taken: every piece would write the same file"),
        ("veltrane2 refuses a piece", ["1000000", "2500000", veltrane2] + inputs
         + ["-o", os.path.join(tmp, "refused"), "-iter", "5", "-burnin", "10"], 1,
         "piece01 (-int 1000000 2500000) ended with status 1; nothing joined"),
        ("veltrane2 killed in a piece", ["-piece", "500", "-jobs", "2", "1000000", "2499999", stand_ins["kills_itself"]]
         + inputs + short + ["-o", os.path.join(tmp, "killed"), "-o_gz"], 1,
         "piece02 (-int 1500000 1999999) ended with status 137; nothing joined"),
        ("a piece's shell killed", ["-piece", "500", "-jobs", "2", "1000000", "2499999", stand_ins["kills_its_shell"]]
         + inputs + short + ["-o", os.path.join(tmp, "shell_killed"), "-o_gz"], 1,
         "piece02 (-int 1500000 1999999) recorded no status (the shell running it was killed"),
        ("a piece without sites", ["-piece", "750", "1000000", "3249999", veltrane2] + inputs + short
         + ["-o", os.path.join(tmp, "gap")], 0, "piece03: no result written (no site to write in its interval"),
    ]
    said = {}
    for name, args, status, message in rows:
        done = run([script] + args)
        said[name] = done.stdout + done.stderr
        check(done.returncode == status and message in said[name],
              "%s: status %d, expected %d with %r\n%s" % (name, done.returncode, status, message, said[name]))
    for name, result in (("veltrane2 refuses a piece", "refused"), ("veltrane2 killed in a piece", "killed"),
                         ("a piece's shell killed", "shell_killed")):
        left = [f for f in os.listdir(tmp) if f.startswith(result) and not f.startswith(result + "_pieces")]
        check(not left, "%s: files joined: %s" % (name, left))
    check("ERROR: The total number of MCMC iterations" in said["veltrane2 refuses a piece"],
          "refused piece: its error is not shown")
    # Progress: the failure and the pieces that ended (those of the killed
    # runs started before or beside the killed piece).
    for name, line in (("veltrane2 refuses a piece", "piece 01 of 1 (1000000-2500000) failed with status 1 (see "),
                       ("veltrane2 killed in a piece", "piece 02 of 3 (1500000-1999999) failed with status 137 (see "),
                       ("veltrane2 killed in a piece", "piece 01 of 3 (1000000-1499999) ended: %d sites"
                        % sum(1000000 <= x <= 1499999 for x in positions)),
                       ("a piece's shell killed", "piece 01 of 3 (1000000-1499999) ended: %d sites"
                        % sum(1000000 <= x <= 1499999 for x in positions)),
                       ("a piece without sites", "piece 03 of 3 (2500000-3249999) ended: 0 sites")):
        check(line in said[name], "%s: no progress line %r in\n%s" % (name, line, said[name]))
    gap = lines(os.path.join(tmp, "gap"))
    check([l.split()[:5] for l in gap] == sites, "piece without sites: %d sites joined" % len(gap))

    # The buffer each piece is given: 1000 kb when none is named and the
    # pieces are at most 5000 kb (the main run above), the one named when one
    # is, veltrane2's own default for longer pieces. A piece's log starts with
    # veltrane2's echo of its command line.
    def command_line(result, piece="piece01"):
        with open(os.path.join(tmp, result + "_pieces", piece + ".log")) as f:
            return next((l for l in f if l.startswith("Command-line input:")), "").split()
    def buffer_of(words):
        return words[words.index("-buffer") + 1] if "-buffer" in words else None
    check(buffer_of(command_line(os.path.join("pieces", "out"))) == "1000",
          "no -buffer given: the pieces were not given -buffer 1000")
    for name, piece_kb, more, expected in (("buffer named", "500", ["-buffer", "100"], "100"),
                                           ("pieces over 5000 kb", "6000", [], None)):
        result = os.path.join(tmp, name.replace(" ", "_"))
        done = run([script, "-piece", piece_kb, "1000000", "1499999", veltrane2] + inputs + short + more
                   + ["-o", result])
        check(done.returncode == 0, "%s: status %d\n%s%s" % (name, done.returncode, done.stdout, done.stderr))
        words = command_line(os.path.basename(result))
        check(words, "%s: the piece's log holds no command line" % name)
        check(buffer_of(words) == expected and words.count("-buffer") == (expected is not None),
              "%s: the piece ran with %s" % (name, " ".join(words)))

    # veltrane2's refusal of a region over 7 Mb points to a section of the
    # README, which must exist, and to the script tested here.
    done = run([veltrane2] + inputs + ["-int", "0", "6500002", "-o", os.path.join(tmp, "long")])
    pointer = re.search(r"the section '([^']+)' of the README \(README.md[^)]*\)", done.stdout)
    with open(os.path.join(source, "README.md")) as f:
        headings = [l.rstrip("\n").lstrip("#").strip() for l in f if l.startswith("#")]
    check(done.returncode == 1 and pointer and pointer.group(1) in headings,
          "region over 7 Mb: the message does not name a README section:\n" + done.stdout)
    check("scripts/chromosome_in_pieces.sh" in done.stdout, "region over 7 Mb: the message does not name the script")

    if not failures:
        shutil.rmtree(tmp)


if __name__ == "__main__":
    main()
    for f in failures:
        print("FAILED:", f)
    sys.exit(1 if failures else 0)
