# Sourced by the benchmark scripts. timed NAME DIR COMMAND...: runs COMMAND
# under /usr/bin/time -v, its output in DIR/NAME.log and the measurements in
# DIR/NAME.time, and prints "WALL_S PEAK_MB USER_S".
timed() {
  local name=$1 dir=$2
  shift 2
  /usr/bin/time -v "$@" > "$dir/$name.log" 2> "$dir/$name.time"
  awk '/Elapsed \(wall clock\)/ { split($NF, t, ":"); w = (length(t) == 3) ? t[1] * 3600 + t[2] * 60 + t[3] : t[1] * 60 + t[2] }
       /Maximum resident set size/ { m = $NF / 1024 }
       /User time \(seconds\)/ { u = $NF }
       END { printf "%.1f %.0f %.1f\n", w, m, u }' "$dir/$name.time"
}
