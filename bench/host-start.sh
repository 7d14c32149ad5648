#!/usr/bin/env bash
# Host cold start and memory against a bare WebKitGTK window, measured in the same run.
#   start:  process launch -> the sign-in window "main_login" is mapped on the X server
#           (baseline: launch -> the bare window is mapped)
#   memory: PSS of the process and all its children (WebKit web and network processes)
#           once the window has been up for SETTLE seconds
#   phases: median time from launch to each start-up step of the host (from its trace), to show
#           where the time goes
#   UI boot: from the main page's load to its first bridge call (its report of where the start ends)
#   boot JS: what the first script of a window needs before it can run (index.html's entry and its
#            static imports, from the UI build's manifest)
# env: BUILD=<abs build dir> (required), REPS (default 5), SETTLE (default 2),
#      HOST_BIN (default $BUILD/bin/lumo-im), UI_DIST (default ui/dist of this checkout: the build
#      embedded into the host)
set -euo pipefail
: "${BUILD:?BUILD=<absolute build dir> is required}"
reps=${REPS:-5}
settle=${SETTLE:-2}
host=${HOST_BIN:-$BUILD/bin/lumo-im}
bare=$BUILD/bin/lumo-bare-webview
for bin in "$host" "$bare"; do
  [ -x "$bin" ] || { echo "host-start: $bin is missing; build it first" >&2; exit 1; }
done

if [ -z "${HOST_BENCH_IN_XVFB:-}" ]; then
  HOST_BENCH_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "$(readlink -f "$0")" "$@"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config"
mkdir -p "$HOME"
unset DBUS_SESSION_BUS_ADDRESS

now_ms() { date +%s%3N; }

# PSS (kB) of a process and all its descendants.
tree_pss() {
  local pids=("$1") i=0 total=0 kids pid
  while [ $i -lt ${#pids[@]} ]; do
    kids=$(cat /proc/"${pids[$i]}"/task/*/children 2>/dev/null || true)
    for pid in $kids; do pids+=("$pid"); done
    i=$((i + 1))
  done
  for pid in "${pids[@]}"; do
    total=$((total + $(awk '/^Pss:/ {print $2}' /proc/"$pid"/smaps_rollup 2>/dev/null || echo 0)))
  done
  echo "$total"
}

# measure <program> <trace line pattern> -> "start_ms pss_kb"
measure() {
  local program=$1 pattern=$2 trace="$work/trace" t0 shown pid pss phase
  rm -f "$trace"
  rm -rf "$work/data"
  t0=$(now_ms)
  XDG_DATA_HOME="$work/data" LUMO_HOST_TRACE="$trace" setsid "$program" >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 3000); do
    grep -q "$pattern" "$trace" 2>/dev/null && break
    sleep 0.01
  done
  shown=$(grep -m1 -- "$pattern" "$trace" 2>/dev/null | cut -d. -f1)
  sleep "$settle"
  pss=$(tree_pss "$pid")
  kill -TERM -- -"$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [ -n "$shown" ] || { echo "host-start: $program never showed its window" >&2; return 1; }
  for phase in "${phases[@]}"; do
    # A step is its event and window label exactly ("created main" is not "created main_login").
    awk -v t0="$t0" -v p="$phase" '($2 == p || $2 " " $3 == p) {printf "%s\t%d\n", p, $1 - t0; exit}' "$trace" \
      >>"$work/phases.$(basename "$program")" || true
  done
  echo "$((shown - t0)) $pss"
}

# Start-up steps of the host, in order, as its trace names them.
phases=("process-start" "display-open" "created main_login" "shown main_login" "page-committed main_login"
        "page-loaded main_login" "created main" "page-loaded main" "invoke main")

median() { sort -n | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }

: >"$work/host" ; : >"$work/bare"
measure "$bare" ' shown bare$' >/dev/null  # warm the page cache of the shared libraries once
for i in $(seq "$reps"); do
  measure "$host" ' shown main_login$' >>"$work/host"
  measure "$bare" ' shown bare$' >>"$work/bare"
done

host_start=$(cut -d' ' -f1 "$work/host" | median)
bare_start=$(cut -d' ' -f1 "$work/bare" | median)
host_pss=$(cut -d' ' -f2 "$work/host" | median)
bare_pss=$(cut -d' ' -f2 "$work/bare" | median)
awk -v hs="$host_start" -v bs="$bare_start" -v hp="$host_pss" -v bp="$bare_pss" -v n="$reps" 'BEGIN {
  printf "host cold start to visible sign-in window: median %d ms (bare window mapped: %d ms) over %d runs\n", hs, bs, n
  printf "memory (PSS, process + WebKit children):   host %.1f MiB, bare %.1f MiB, ratio %.2f\n", hp / 1024, bp / 1024, hp / bp
  printf "start %.2fx bare: start <= 1.5x bare: %s\n", hs / bs, (hs <= 1.5 * bs ? "met" : "MISSED")
  printf "targets: start <= 500 ms: %s; memory <= 1.3x bare: %s\n", (hs <= 500 ? "met" : "MISSED"), (hp <= 1.3 * bp ? "met" : "MISSED")
}'
host_phases="$work/phases.$(basename "$host")"
printf 'host start-up steps (median ms after launch):'
for phase in "${phases[@]}"; do
  printf ' %s %s;' "$phase" "$(awk -F'\t' -v p="$phase" '$1 == p {print $2}' "$host_phases" | median)"
done
echo
loaded=$(awk -F'\t' '$1 == "page-loaded main" {print $2}' "$host_phases" | median)
invoked=$(awk -F'\t' '$1 == "invoke main" {print $2}' "$host_phases" | median)
echo "UI boot: page-loaded main -> invoke main $(awk -v a="$loaded" -v b="$invoked" 'BEGIN {printf "%d", b - a}') ms"
dist=${UI_DIST:-$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)/ui/dist}
if [ -f "$dist/.vite/manifest.json" ]; then
  node -e '
    const dist = process.argv[1]
    const manifest = require(dist + "/.vite/manifest.json")
    const fs = require("fs")
    const seen = new Set()
    const visit = (key) => {
      if (seen.has(key)) return
      seen.add(key)
      for (const next of manifest[key].imports ?? []) visit(next)
    }
    visit("index.html")
    const files = [...seen].map((key) => manifest[key].file)
    const bytes = files.reduce((sum, file) => sum + fs.statSync(dist + "/" + file).size, 0)
    console.log(`boot JS: index.html entry + static imports ${(bytes / 1024).toFixed(1)} KB (${files.length} files)`)
  ' "$dist"
else
  echo "boot JS: no manifest in $dist (build the UI first)"
fi
echo "runs (start_ms pss_kB): host [$(tr '\n' ';' <"$work/host")] bare [$(tr '\n' ';' <"$work/bare")]"
