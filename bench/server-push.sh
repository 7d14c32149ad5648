#!/usr/bin/env bash
# Push service on loopback against a bare Boost.Beast fan-out service (same
# binds, posts and protobuf frames; accounts in memory, nothing stored or
# checked), measured in the same run with the same load generator:
#   throughput: group-message deliveries per second, CLIENTS bound connections,
#               groups of GROUP_SIZE, MESSAGES posts with INFLIGHT in flight
#   latency:    one-to-one messages at a steady RATE/s for DURATION s (open loop),
#               scheduled send -> frame at the receiver, first second left out
#   memory:     server RSS with IDLE_CLIENTS idle bound connections (fresh process)
# The machine may be shared: deliveries per CPU-second of the service process
# are printed too, and only the ratios are comparable between runs. The load
# runs REPS times, the two services taking turns, and each figure is the median
# of its runs, so a slow spell of the machine does not fall on one side only.
# env: BUILD=<abs build dir> (required), CLIENTS (1000), IDLE_CLIENTS (10000),
#      GROUP_SIZE (100), MESSAGES (2000), INFLIGHT (8), RATE (2000), DURATION (10),
#      REPS (3)
set -euo pipefail
: "${BUILD:?BUILD=<absolute build dir> is required}"
clients=${CLIENTS:-1000}
idle=${IDLE_CLIENTS:-10000}
group=${GROUP_SIZE:-100}
messages=${MESSAGES:-2000}
inflight=${INFLIGHT:-8}
rate=${RATE:-2000}
duration=${DURATION:-10}
reps=${REPS:-3}
server=$BUILD/bin/lumo-server
load=$BUILD/bin/lumo-push-bench
baseline=$BUILD/bin/lumo-push-baseline
for bin in "$server" "$load" "$baseline"; do
  [ -x "$bin" ] || { echo "server-push: $bin is missing; build it first" >&2; exit 1; }
done

# Each side of 10,000 connections needs a descriptor per connection.
ulimit -n "$(ulimit -Hn)"
if [ "$(ulimit -n)" != unlimited ] && [ "$(ulimit -n)" -lt $((idle + 1000)) ]; then
  echo "server-push: the descriptor limit $(ulimit -n) is too low for $idle connections" >&2
  exit 1
fi

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# start <name> <command...> -> sets $port and $pid once the ready line is printed
start() {
  local name=$1
  shift
  "$@" >"$work/$name.out" 2>"$work/$name.err" &
  pid=$!
  pids+=("$pid")
  for _ in $(seq 600); do
    grep -q 'listening on http://' "$work/$name.out" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || { cat "$work/$name.err" >&2; exit 1; }
    sleep 0.05
  done
  port=$(grep -m1 -o ':[0-9]*$' "$work/$name.out" | tr -d :)
  [ -n "$port" ] || { echo "server-push: $name did not start" >&2; exit 1; }
}

stop() {
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

start_lumo() {
  mkdir -p "$work/$1"
  cp "$work/seed/lumo.db" "$work/$1/"
  # Every client comes from loopback and sends far beyond a person's pace.
  start "$1" "$server" --listen 127.0.0.1:0 --data "$work/$1" --threads 2 \
    --limit connections-per-address=1000000 --limit sends-per-minute=100000000
}

# drive <name> <args...>: runs the load generator, keeps its key=value figures in $work/<name>.figures
drive() {
  local name=$1
  shift
  timeout 600 "$load" run --port "$port" --pid "$pid" --accounts "$work/accounts" "$@" | tee "$work/$name.log"
  grep -E '^[a-z0-9_]+=[-0-9.e+]+$' "$work/$name.log" >"$work/$name.figures" || true
}

figure() { awk -F= -v k="$2" '$1 == k { print $2 }' "$work/$1.figures"; }

echo "seeding $idle accounts (groups of $group)"
"$load" seed "$work/seed" "$idle" "$group" "$work/accounts"

# median <name> <runs...>: each figure's median over the runs' figures, into $work/<name>.figures
median() {
  local name=$1
  shift
  for run in "$@"; do cat "$work/$run.figures"; done | sort -t= -k1,1 -k2,2g |
    awk -F= '{ v[$1, ++n[$1]] = $2 } END { for (k in n) print k "=" v[k, int((n[k] + 1) / 2)] }' >"$work/$name.figures"
}

lumo_runs=() baseline_runs=()
for rep in $(seq "$reps"); do
  echo "--- lumo-server: $clients clients (run $rep of $reps)"
  start_lumo "lumo-load-$rep"
  drive "lumo-load-$rep" --clients "$clients" --mode load --messages "$messages" --inflight "$inflight" \
    --rate "$rate" --seconds "$duration"
  stop "$pid"
  lumo_runs+=("lumo-load-$rep")

  echo "--- baseline: $clients clients (run $rep of $reps)"
  start "baseline-load-$rep" "$baseline" "$work/accounts" 2
  drive "baseline-load-$rep" --clients "$clients" --mode load --messages "$messages" --inflight "$inflight" \
    --rate "$rate" --seconds "$duration"
  stop "$pid"
  baseline_runs+=("baseline-load-$rep")
done
median lumo-load "${lumo_runs[@]}"
median baseline-load "${baseline_runs[@]}"

echo "--- lumo-server: $idle idle clients"
start_lumo lumo-idle
drive lumo-idle --clients "$idle" --mode idle
stop "$pid"

echo "--- baseline: $idle idle clients"
start baseline-idle "$baseline" "$work/accounts" 2
drive baseline-idle --clients "$idle" --mode idle
stop "$pid"

row() {  # row <label> <run> <key> <scale> <unit> <target> [ge|le <ratio>]: the target is met or MISSED by the ratio
  local ours base
  ours=$(figure "lumo-$2" "$3")
  base=$(figure "baseline-$2" "$3")
  awk -v l="$1" -v o="${ours:-nan}" -v b="${base:-nan}" -v s="$4" -v u="$5" -v t="$6" -v op="${7:-}" -v lim="${8:-}" 'BEGIN {
    r = (b + 0 != 0) ? sprintf("%.2f", o / b) : "n/a"
    if (op != "") {
      ok = (r != "n/a") && ((op == "ge") ? (o / b >= lim) : (o / b <= lim))
      t = t (ok ? ": met" : ": MISSED")
    }
    printf "%-34s %12.1f %12.1f %8s   %s\n", l " (" u ")", o / s, b / s, r, t }'
}

echo
echo "== push service on loopback, 2 service threads (lumo-server vs bare Beast fan-out; load figures: medians of $reps runs)"
printf "%-34s %12s %12s %8s   %s\n" "figure" "lumo-server" "baseline" "ratio" "target"
row "deliveries/s, $clients clients" load deliveries_per_s 1 "1/s" "≥ 0.6× baseline" ge 0.6
row "deliveries per service CPU-second" load deliveries_per_cpu_s 1 "1/s" ""
row "latency p50 @ $rate msg/s" load latency_p50_ms 1 ms ""
row "latency p99 @ $rate msg/s" load latency_p99_ms 1 ms "p99 ≤ 3× baseline" le 3
row "latency max @ $rate msg/s" load latency_max_ms 1 ms ""
row "one-to-one messages per service CPU-s" load messages_per_cpu_s 1 "1/s" ""
row "RSS, $idle idle connections" idle rss_kb 1024 MB "<= 500"
row "RSS before connecting" idle rss_before_kb 1024 MB ""
row "RSS per idle connection" idle rss_per_connection_kb 1 kB ""
