#!/usr/bin/env python3
"""A region in pieces (scripts/chromosome_in_pieces.sh) on the example data:
runs veltrane2 once over the whole region as example/veltrane2.sh does, then
the script over the same region in three pieces (two at a time, -o_gz), and
checks that the joined results hold every site of the one run exactly once and
in the same order (imputed genotypes and info table, its header once), that
the first piece starts and ends on a site (both ends of -int are written) and
that the accuracy at the untyped sites (scripts/eval_r2.py against the truth)
is within 0.01 of the one run's, that each piece said as it ended how
many sites it wrote and showed veltrane2's iteration lines as it ran. Then
the script's refusals, a piece that veltrane2 refuses, a piece whose
veltrane2 or whose shell is killed (nothing joined, nothing left running), a
piece with no site to write, no piece started after one failed, the removal
of an earlier run's results, INT, TERM and HUP sent while pieces run (one or
two at a time), a second run on the same OUT, a full disk during the join,
the number of processes per piece over many pieces, and that veltrane2's
refusal of a region over 7 Mb points to a section of the README that exists.

Usage: chromosome_in_pieces_test.py BUILD_DIR SOURCE_DIR
"""

import gzip
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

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


def alive(pid):
    """Whether process pid runs (a zombie has ended)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def default_signals():
    # As a shell starts a command in the foreground: INT, TERM and HUP at
    # their defaults whatever the test runner set.
    for s in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(s, signal.SIG_DFL)


def start(cmd, err):
    """Starts cmd, its output read as it comes: watch() says when a line has
    come; the lines go to the list it returns. Its errors go to file err."""
    proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=open(err, "w"), text=True,
                            preexec_fn=default_signals)
    proc.said, proc.came = [], threading.Condition()
    def read():
        for line in proc.stdout:
            with proc.came:
                proc.said.append(line)
                proc.came.notify_all()
        with proc.came:
            proc.said.append(None)
            proc.came.notify_all()
    threading.Thread(target=read, daemon=True).start()
    return proc


def watch(proc, text, seconds):
    """Whether a line holding text came from proc within seconds."""
    with proc.came:
        return proc.came.wait_for(lambda: None in proc.said or any(text in l for l in proc.said if l), seconds) \
            and any(text in l for l in proc.said if l)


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

    # While a piece runs, its veltrane2 iteration lines are shown with the
    # piece's number: those of its log (what veltrane2 printed), in order.
    for k in (1, 2, 3):
        with open(os.path.join(out + "_pieces", "piece0%d.log" % k)) as f:
            own = [l.rstrip("\n") for l in f if re.match(r"MCMC iteration \[\d+/\d+\]$", l)]
        shown = re.findall(r"^piece 0%d of 3: (.*)$" % k, done.stdout, re.M)
        check(own and shown == own, "progress of piece0%d: shown %s, its log %s" % (k, shown[:3], own[:3]))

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
    def stand_in(name, text):
        stand_ins[name] = os.path.join(tmp, name + ".sh")
        with open(stand_ins[name], "w") as f:
            f.write("#!/usr/bin/env bash\n" + text.replace("VELTRANE2", veltrane2).replace("TMP", tmp))
        os.chmod(stand_ins[name], 0o755)
    # The one that kills its shell notes its process and runs on to write a
    # file (as its veltrane2 would), unless the script stops it. (The script's
    # output ends only when the piece's does.)
    for name, kill, after in (("kills_itself", "kill -KILL $$", "exit 0"),
                              ("kills_its_shell", "sleep 1; kill -KILL $PPID", "sleep 5; echo late >TMP/written_late")):
        stand_in(name, 'case " $* " in *" -int 1500000 "*) echo $$ >TMP/%s; %s; %s ;; esac\n'
                 'exec VELTRANE2 "$@"\n' % (name, kill, after))
    # The first piece (at 1000000) refused; any other piece notes that it
    # started.
    stand_in("fails_first", 'case " $* " in *" -int 1000000 "*) echo "refused"; exit 3 ;; esac\n'
             'echo "$*" >>TMP/started_after_failure\nexec VELTRANE2 "$@"\n')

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
        ("imputation output suppressed", ["1000000", "2500000", veltrane2] + inputs
         + ["-o", out, "-suppress_imputation_output"], 1,
         "-suppress_imputation_output is not taken: no piece would write imputed genotypes"),
        ("OUT begins with -", ["1000000", "2500000", veltrane2] + inputs + ["-o", "-out"], 1,
         "-o OUT must not begin with '-'"),
        ("OUT a folder", ["1000000", "2500000", veltrane2] + inputs + ["-o", tmp], 1,
         "-o %s: %s is a folder; OUT must name the result file" % (tmp, tmp)),
        # No piece starts after one failed (one at a time, the first fails).
        ("piece01 failed", ["-piece", "500", "1000000", "2499999", stand_ins["fails_first"]] + inputs + short
         + ["-o", os.path.join(tmp, "first_failed")], 1,
         "piece01 (-int 1000000 1499999) ended with status 3; nothing joined", "piece02"),
        # The results of an earlier run go at the start, saying so: a run that
        # then fails leaves none.
        ("earlier results", ["-piece", "500", "1000000", "2499999", stand_ins["fails_first"]] + inputs + short
         + ["-o", os.path.join(tmp, "earlier")], 1, "removed the results of an earlier run: %s %s.gz %s_info"
         % ((os.path.join(tmp, "earlier"),) * 3)),
    ]
    for name in ("earlier", "earlier.gz", "earlier_info"):
        with open(os.path.join(tmp, name), "w") as f:
            f.write("from an earlier run\n")
    said = {}
    for name, args, status, message, *absent in rows:
        done = run([script] + args)
        said[name] = done.stdout + done.stderr
        check(done.returncode == status and message in said[name] and not any(a in said[name] for a in absent),
              "%s: status %d, expected %d with %r%s\n%s" % (name, done.returncode, status, message,
                                                             "".join(" and no %r" % a for a in absent), said[name]))
    started = os.path.join(tmp, "started_after_failure")
    check(not os.path.exists(started), "pieces started after piece01 failed: %s"
          % (os.path.exists(started) and open(started).read()))
    for name, result in (("veltrane2 refuses a piece", "refused"), ("veltrane2 killed in a piece", "killed"),
                         ("a piece's shell killed", "shell_killed"), ("earlier results", "earlier")):
        left = [f for f in os.listdir(tmp) if f.startswith(result) and not f.startswith(result + "_pieces")]
        check(not left, "%s: files joined: %s" % (name, left))
    with open(os.path.join(tmp, "kills_its_shell")) as f:
        orphan = int(f.read())
    for wait in range(20):
        if not alive(orphan):
            break
        time.sleep(0.1)
    check(not alive(orphan) and not os.path.exists(os.path.join(tmp, "written_late")),
          "a piece's shell killed: its veltrane2 ran on after the script ended")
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

    # INT, TERM and HUP to the script's own process while pieces run, one at
    # a time and two at a time. The pieces at 1500000 and 2000000 run long,
    # each noting the process of its veltrane2 and of the shell running the
    # piece; the signal goes when piece02 has shown its second iteration
    # (the progress of a running piece). Every running piece stops, its
    # veltrane2 included, before the script ends; one line says that it was
    # interrupted and nothing joined; the script ends by the signal (status
    # 128 + the signal in the shell that started it); no result is written.
    # Each run is a rerun over the one before it. While piece02 runs in the
    # first, a second run on the same OUT is refused.
    stand_in("slow", 'case " $* " in *" -int 1500000 "* | *" -int 2000000 "*)\n'
             '  echo "$$ $PPID" >>TMP/slow_pids; exec VELTRANE2 "$@" -iter 100000 ;;\nesac\nexec VELTRANE2 "$@"\n')
    result = os.path.join(tmp, "signalled", "out")
    pids_file, err = os.path.join(tmp, "slow_pids"), os.path.join(tmp, "signalled.err")
    def slow_pieces_left():
        """The slow pieces' processes still running, which are then killed."""
        pids = [int(p) for p in open(pids_file).read().split()] if os.path.exists(pids_file) else []
        left = [p for p in pids if alive(p)]
        for p in left:
            os.kill(p, signal.SIGKILL)
        return pids, left
    for sig, jobs in ((signal.SIGINT, "1"), (signal.SIGTERM, "1"), (signal.SIGHUP, "1"),
                      (signal.SIGINT, "2"), (signal.SIGTERM, "2"), (signal.SIGHUP, "2")):
        name = "%s with -jobs %s" % (sig.name, jobs)
        if os.path.exists(pids_file):
            os.remove(pids_file)
        proc = start([script, "-piece", "500", "-jobs", jobs, "1000000", "2499999", stand_ins["slow"]] + inputs
                     + short + ["-o", result], err)
        check(watch(proc, "piece 02 of 3: MCMC iteration [2/100000]", 60),
              "%s: no progress shown by the running piece02:\n%s" % (name, "".join(filter(None, proc.said))))
        if sig == signal.SIGINT and jobs == "1":
            second = run([script, "1000000", "2499999", veltrane2] + inputs + ["-o", result])
            check(second.returncode == 1 and "another run (process %d) is using %s_pieces/" % (proc.pid, result)
                  in second.stderr, "a second run while one runs: status %d\n%s%s"
                  % (second.returncode, second.stdout, second.stderr))
        proc.send_signal(sig)
        try:
            status = proc.wait(60)
        except subprocess.TimeoutExpired:
            proc.kill()
            status = proc.wait()
        pids, left = slow_pieces_left()
        with open(err) as f:
            said = f.read()
        check(status == -sig and re.fullmatch(r"chromosome_in_pieces\.sh: interrupted by %s\b[^\n]*"
                                              r"nothing joined[^\n]*\n" % sig.name, said),
              "%s: status %d, expected to end by the signal (%d) with one line saying so:\n%s"
              % (name, status, -sig, said))
        check(pids and not left, "%s: processes of stopped pieces still running: %s of %s" % (name, left, pids))
        written = [f for f in ("out", "out.gz", "out_info") if os.path.exists(os.path.join(tmp, "signalled", f))]
        check(not written, "%s: written %s" % (name, written))
        kept = os.listdir(result + "_pieces")
        check(not [f for f in kept if f in ("piece02", "piece02.status", "piece02.pid", "running")],
              "%s: files after the script ended: %s" % (name, sorted(kept)))

    # A run killed outright (KILL, which it cannot catch) leaves piece02's
    # veltrane2 running: a second run on the same OUT is refused while it
    # runs.
    os.remove(pids_file)
    proc = start([script, "-piece", "500", "1000000", "2499999", stand_ins["slow"]] + inputs + short
                 + ["-o", result], err)
    if check(watch(proc, "piece 02 of 3: MCMC iteration [2/100000]", 60), "killed run: piece02 shows no progress"):
        proc.kill()
        proc.wait()
        second = run([script, "1000000", "2499999", veltrane2] + inputs + ["-o", result])
        check(second.returncode == 1 and re.search(r"the veltrane2 of piece02 \(process \d+\), started by an earlier "
                                                   r"run, still writes to", second.stderr),
              "a second run while a killed run's piece runs: status %d\n%s%s"
              % (second.returncode, second.stdout, second.stderr))
    proc.kill()
    slow_pieces_left()

    # A full disk during the join: OUT and its pieces on a file system of
    # 400 kB, where two pieces of 150 kB fit and their join does not. Status
    # 1, a line saying that nothing was joined, and neither a result nor a
    # part file left (listed inside the mount, which ends with it).
    stand_in("writes_150kB", 'while [ $# -gt 0 ]; do case $1 in -int) s=$2 ;; -o) o=$2 ;; esac; shift; done\n'
             'printf "snp_id rs_id position\\n--- rs$s $s\\n" >"${o}_info" && head -c 150000 /dev/zero >"$o"\n')
    disk = os.path.join(tmp, "disk")
    os.mkdir(disk)
    mount = 'mount -t tmpfs -o size=400k tmpfs "$0" || exit 99; '
    probe = run(["unshare", "-m", "sh", "-c", mount + "exit 0", disk]) if shutil.which("unshare") else None
    if not probe or probe.returncode != 0:
        print("SKIPPED full disk during the join: no small file system can be mounted here (%s)"
              % (probe.stderr.strip() if probe else "no unshare"))
    else:
        done = run(["unshare", "-m", "sh", "-c", mount + '"$@"; s=$?; ls -A "$0" >"$0.left"; exit $s', disk,
                    script, "-piece", "500", "1000000", "1999999", stand_ins["writes_150kB"],
                    "-o", os.path.join(disk, "out")])
        with open(disk + ".left") as f:
            left = f.read().split()
        check(done.returncode == 1 and "could not write" in done.stderr and "nothing joined" in done.stderr
              and left == ["out_pieces"], "full disk during the join: status %d, left %s\n%s%s"
              % (done.returncode, left, done.stdout, done.stderr))

    # The cost grows with the number of pieces, not with its square: in a
    # process ID namespace of its own, a process's ID counts the processes
    # started before it. 100 pieces (none with a site) may start at most 20
    # processes each.
    stand_in("notes_its_id", "echo $$ >>TMP/piece_ids\n")
    probe = run(["unshare", "-pf", "--mount-proc", "true"]) if shutil.which("unshare") else None
    if not probe or probe.returncode != 0:
        print("SKIPPED processes per piece: no process ID namespace here (%s)"
              % (probe.stderr.strip() if probe else "no unshare"))
    else:
        done = run(["unshare", "-pf", "--mount-proc", script, "-piece", "1", "1000000", "1099999",
                    stand_ins["notes_its_id"], "-o", os.path.join(tmp, "many")])
        with open(os.path.join(tmp, "piece_ids")) as f:
            ids = [int(w) for w in f.read().split()]
        per_piece = (ids[-1] - ids[0]) / (len(ids) - 1) if len(ids) > 1 else 0
        print("processes per piece over 100 pieces: %.1f" % per_piece)
        check(done.returncode == 0 and len(ids) == 100 and per_piece <= 20,
              "100 pieces: status %d, %d pieces run, %.1f processes per piece\n%s"
              % (done.returncode, len(ids), per_piece, done.stderr))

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
