#!/usr/bin/env bash
# Fan-out of group messages to large groups: lumo-server against the bare
# Boost.Beast fan-out service of server-push.sh (same binds, posts and frames;
# nothing stored or checked), both measured in this run with the same load
# generator. Every member of GROUP_COUNT groups of GROUP_SIZE is bound; MESSAGES
# posts from members with INFLIGHT in flight; a delivery is one frame at one
# member's connection. Only the ratio is comparable between machines.
# env: BUILD=<abs build dir> (required), GROUP_SIZE (500), GROUP_COUNT (2), MESSAGES (400), INFLIGHT (8)
set -euo pipefail
: "${BUILD:?BUILD=<absolute build dir> is required}"
size=${GROUP_SIZE:-500}
groups=${GROUP_COUNT:-2}
messages=${MESSAGES:-400}
inflight=${INFLIGHT:-8}
clients=$((size * groups))
server=$BUILD/bin/lumo-server
load=$BUILD/bin/lumo-push-bench
baseline=$BUILD/bin/lumo-push-baseline
for bin in "$server" "$load" "$baseline"; do
  [ -x "$bin" ] || { echo "server-group-fanout: $bin is missing; build it first" >&2; exit 1; }
done

ulimit -n "$(ulimit -Hn)"
if [ "$(ulimit -n)" != unlimited ] && [ "$(ulimit -n)" -lt $((clients * 2 + 100)) ]; then
  echo "server-group-fanout: the descriptor limit $(ulimit -n) is too low for $clients connections" >&2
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
  [ -n "$port" ] || { echo "server-group-fanout: $name did not start" >&2; exit 1; }
}

stop() {
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

drive() {
  local name=$1
  timeout 600 "$load" run --port "$port" --pid "$pid" --accounts "$work/accounts" --clients "$clients" \
    --mode fanout --messages "$messages" --inflight "$inflight" | tee "$work/$name.log"
  grep -E '^[a-z0-9_]+=[-0-9.e+]+$' "$work/$name.log" >"$work/$name.figures" || true
}

figure() { awk -F= -v k="$2" '$1 == k { print $2 }' "$work/$1.figures"; }

echo "seeding $clients accounts (groups of $size)"
"$load" seed "$work/seed" "$clients" "$size" "$work/accounts"

echo "--- lumo-server: $groups groups of $size"
mkdir -p "$work/lumo"
cp "$work/seed/lumo.db" "$work/lumo/"
start lumo "$server" --listen 127.0.0.1:0 --data "$work/lumo" --threads 2 \
  --limit connections-per-address=1000000 --limit sends-per-minute=100000000
drive lumo
stop "$pid"

echo "--- baseline: $groups groups of $size"
start baseline "$baseline" "$work/accounts" 2
drive baseline
stop "$pid"

row() {  # row <label> <key> <target>
  local ours base
  ours=$(figure lumo "$2")
  base=$(figure baseline "$2")
  awk -v l="$1" -v o="${ours:-nan}" -v b="${base:-nan}" -v t="$3" 'BEGIN {
    r = (b + 0 != 0) ? sprintf("%.2f", o / b) : "n/a"
    printf "%-40s %12.1f %12.1f %8s   %s\n", l, o, b, r, t }'
}

echo
echo "== one group message to $size members, 2 service threads (lumo-server vs bare Beast fan-out)"
printf "%-40s %12s %12s %8s   %s\n" "figure" "lumo-server" "baseline" "ratio" "target"
row "deliveries/s" deliveries_per_s ""
row "deliveries per service CPU-second" deliveries_per_cpu_s ""
