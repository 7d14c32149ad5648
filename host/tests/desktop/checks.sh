# Shared by the host's shell tests: failures collected and reported once with the logs that explain them
# (the script's own `show_logs`), waits that poll a condition, the host's trace, and a fresh lumo-server.
failures=()
# fail <what went wrong>; prefixed with $case_name when the script sets one
fail() { failures+=("${case_name:+$case_name: }$1"); }
report() {
  [ ${#failures[@]} -eq 0 ] && return 0
  printf 'FAIL: %s\n' "${failures[@]}"
  if declare -F show_logs >/dev/null; then show_logs; fi
  exit 1
}
# wait_for <seconds> <command...>
wait_for() {
  local end=$((SECONDS + $1)); shift
  until "$@"; do [ $SECONDS -ge $end ] && return 1; sleep 0.1; done
}
traced() { grep -q -- "$1" "$trace" 2>/dev/null; }
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
# start_service <lumo-server> <data dir> [flags...]: sets `port` and `server_pid`, logs to $work/server.log
start_service() {
  local bin=$1 data=$2; shift 2
  port=$(free_port)
  "$bin" --listen "127.0.0.1:$port" --data "$data" "$@" >"$work/server.log" 2>&1 &
  server_pid=$!
  wait_for 30 bash -c "exec 3<>/dev/tcp/127.0.0.1/$port" 2>/dev/null || fail "lumo-server did not listen on $port"
}
