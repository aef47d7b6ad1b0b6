#!/usr/bin/env bash
# veltrane4 against a VCF-based peer (Debian's minimac4) on a simulated panel
# of real size: 5,000 reference haplotypes x ~40,000 sites over 5 Mb, 1,000
# study individuals typed at ~3,200 sites. One thread each, one run after the
# other. Two veltrane4 builds (old and new) are timed in interleaved pairs;
# the script prints each run's wall time, peak memory and user (processor)
# time, their medians, whether the two builds' GEN files agree (and the
# largest difference, in units of 1/65535, when they do not), and the r2 at
# the untyped sites by frequency bin for each program.
#
# Usage: bench/veltrane4_peer.sh OLD_BUILD NEW_BUILD WORK_DIR [PAIRS]
# Needs scrm (data), minimac4, bgzip and tabix (Debian packages scrm,
# minimac4, tabix). Not part of make test; keep WORK_DIR outside the repo.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
old=$(cd "$1" && pwd)/veltrane4/veltrane4
new=$(cd "$2" && pwd)/veltrane4/veltrane4
work=$3
pairs=${4:-3}
mkdir -p "$work/runs"
data="$work/data"
for p in "$old" "$new"; do [ -x "$p" ] || { echo "missing $p"; exit 1; }; done

if [ ! -f "$data/big_truth.haps.gz" ]; then
  echo "== generating the panel in $data"
  python3 "$root/scripts/simulate.py" --seed 25 --out "$data" --prefix big --ref-haps 5000 --study-inds 1000 \
    --length 5000000 --sites 40000 --typed-fraction 0.08 --gzip-ref --gzip-truth >/dev/null
fi
echo "reference: $(tail -n +2 "$data/big_ref.legend" | wc -l) sites x 5000 haplotypes;" \
     "study: $(wc -l < "$data/big_study_typed.haps") typed sites x 1000 individuals"

mm="$work/minimac4"
if [ ! -f "$mm/ref.msav" ]; then
  mkdir -p "$mm"
  python3 "$root/bench/haps_vcf.py" ref "$data/big_ref.hap.gz" "$data/big_ref.legend" 20 "$mm/ref.vcf.gz"
  python3 "$root/bench/haps_vcf.py" study "$data/big_study_typed.haps" 20 "$mm/study.vcf"
  bgzip -f "$mm/study.vcf"
  tabix -f -p vcf "$mm/study.vcf.gz"
  minimac4 --compress-reference "$mm/ref.vcf.gz" > "$mm/ref.msav"
fi

. "$root/bench/timing.sh"
# run NAME COMMAND...: timed run; prints "NAME wall_s peak_MB user_s" and adds
# it to the summary.
run() {
  local name=$1
  shift
  echo "$name $(timed "$name" "$work/runs" "$@")" | tee -a "$work/runs/summary"
}
v4() {
  local name=$1 prog=$2
  run "$name" "$prog" -h "$data/big_ref.hap.gz" -l "$data/big_ref.legend" -g "$data/big_study_typed.haps" \
    -m "$data/big.map" -int 1000000 6000000 -buffer 0 -no_maf_align -o "$work/runs/$name" -detail
}

: > "$work/runs/summary"
for i in $(seq 1 "$pairs"); do
  # Alternate which build goes first, so that a change of load hits both.
  if [ $((i % 2)) -eq 1 ]; then v4 "old$i" "$old"; v4 "new$i" "$new"; else v4 "new$i" "$new"; v4 "old$i" "$old"; fi
done
run minimac4 minimac4 -t 1 -f HDS -O vcf.gz -o "$mm/out.dose.vcf.gz" "$mm/ref.msav" "$mm/study.vcf.gz"

echo "== medians (wall s, user s, peak MB)"
for prog in old new minimac4; do
  grep "^$prog[0-9]* " "$work/runs/summary" | awk '{ print $2, $3, $4 }' | sort -n | awk -v p="$prog" '{ w[NR] = $1; m[NR] = $2 }
    END { printf "%-9s wall %.1f s  peak %.0f MB  (%d runs)", p, w[int((NR + 1) / 2)], m[int((NR + 1) / 2)], NR }'
  grep "^$prog[0-9]* " "$work/runs/summary" | awk '{ print $4 }' | sort -n | awk '{ u[NR] = $1 }
    END { printf "  user %.1f s\n", u[int((NR + 1) / 2)] }'
done

echo "== old vs new output"
if cmp -s "$work/runs/old1.gen" "$work/runs/new1.gen"; then
  echo "GEN files identical"
else
  python3 - "$work/runs/old1.gen" "$work/runs/new1.gen" <<'EOF'
import sys
worst, lines, differ = 0.0, 0, 0
with open(sys.argv[1]) as a, open(sys.argv[2]) as b:
    for la, lb in zip(a, b):
        lines += 1
        if la == lb:
            continue
        differ += 1
        fa, fb = la.split()[5:], lb.split()[5:]
        worst = max(worst, max(abs(float(x) - float(y)) for x, y in zip(fa, fb)))
print("GEN lines differing: %d of %d; largest probability difference %.6f (%.1f units of 1/65535)"
      % (differ, lines, worst, worst * 65535))
EOF
fi

echo "== r2 at untyped sites"
python3 "$root/bench/haps_vcf.py" gen "$mm/out.dose.vcf.gz" "$mm/out.gen"
for f in "old:$work/runs/old1.gen" "new:$work/runs/new1.gen" "minimac4:$mm/out.gen"; do
  echo "-- ${f%%:*}"
  python3 "$root/scripts/eval_r2.py" "$data/big_truth.haps.gz" "${f#*:}" --typed "$data/big_study_typed.haps" | sed 's/^/  /'
done
