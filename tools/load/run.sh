#!/usr/bin/env bash
# The co-op load run on loopback: the local service (its ready line read), the headless server
# and the load harness from one build, the service reached as marrowby.test through a test CA made
# for the run. Everything started here is stopped by its process id.
#   tools/load/run.sh [--build DIR] LOBBIES MINUTES [HARNESS OPTIONS...]
# DIR defaults to build/release, configured and built when it is missing. MINUTES may be a
# fraction. MARROWBY_LOAD_SERVER_CPU=N pins the server to CPU N (the one-core figure) and keeps
# the service, the harness and the flood off it, on the rest of the CPUs the script may use.
# MARROWBY_LOAD_FLOOD=plain runs bench_listener_flood against the server for the whole run (the
# floods of slots, empty datagrams, junk and undecodable packets); =crafted adds records crafted
# against the byte decoder from native and browser peers. The harness's lines (MARROWBY_LOAD | ...)
# and the flood's (MARROWBY_FLOOD | ...) go to standard output; the harness's exit code is the
# script's. MARROWBY_LOAD_LOGS=DIR keeps the service's and the server's logs there (service.log,
# server.log) when the run ends.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$top/build/release
if [[ "${1:-}" == "--build" ]]; then
  build=$(cd "$2" && pwd)
  shift 2
fi
lobbies=${1:?usage: run.sh [--build DIR] LOBBIES MINUTES}
minutes=${2:?usage: run.sh [--build DIR] LOBBIES MINUTES}
shift 2
seconds=$(awk -v m="$minutes" 'BEGIN { printf "%d", m * 60 }')

if [[ ! -x "$build/marrowby_load" || ! -x "$build/marrowby" ]]; then
  if [[ ! -f "$build/CMakeCache.txt" ]]; then
    launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null
  fi
  cmake --build "$build" -j 4 --target marrowby runtime_bundle marrowby_authority_runtime marrowby_service \
    marrowby_load make_test_ca
fi
flood=${MARROWBY_LOAD_FLOOD:-}
if [[ -n "$flood" && "$flood" != plain && "$flood" != crafted ]]; then
  echo "run.sh: MARROWBY_LOAD_FLOOD is plain or crafted" >&2
  exit 2
fi
if [[ -n "$flood" && ! -x "$build/bench_listener_flood" ]]; then
  cmake --build "$build" -j 4 --target bench_listener_flood
fi

# Inside the build: a shared /tmp may be cleaned by others while a long run goes on.
work=$(mktemp -d "$build/load-run.XXXXXX")
service_pid=""
server_pid=""
flood_pid=""
stop_all() {
  for pid in $flood_pid $server_pid $service_pid; do
    kill -TERM "$pid" 2>/dev/null || true
  done
  for pid in $flood_pid $server_pid $service_pid; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  if [[ -n "${MARROWBY_LOAD_LOGS:-}" ]]; then
    mkdir -p "$MARROWBY_LOAD_LOGS"
    cp -f "$work/service.log" "$work/server.log" "$MARROWBY_LOAD_LOGS/" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap stop_all EXIT

free_port() {
  python3 -c 'import socket,sys; s=socket.socket(socket.AF_INET, getattr(socket, sys.argv[1])); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])' "$1"
}

# Waits up to $3 seconds for a line starting with $2 in file $1; prints the line.
wait_for_line() {
  local file=$1 marker=$2 limit=$3
  for _ in $(seq $((limit * 10))); do
    if line=$(grep -m1 -F -- "$marker" "$file" 2>/dev/null); then
      printf '%s\n' "$line"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# The server's CPU is its own: the harness's start (400 bots pairing and allocating at once) on it
# would cost the server steps that no server on its own core loses.
others=()
if [[ -n "${MARROWBY_LOAD_SERVER_CPU:-}" ]]; then
  rest=$(python3 -c 'import os,sys; print(",".join(str(c) for c in sorted(os.sched_getaffinity(0) - {int(sys.argv[1])})))' \
    "$MARROWBY_LOAD_SERVER_CPU")
  [[ -n "$rest" ]] && others=(taskset -c "$rest")
fi

"$build/make_test_ca" "$work/ca" >/dev/null
secret="load-run-realtime-secret-$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')"
printf '%s\n' "$secret" >"$work/realtime.secret"

"${others[@]}" "$build/marrowby_service" --data-dir "$work/service" --listen 127.0.0.1:0 --tls-cert "$work/ca/server.pem" \
  --tls-key "$work/ca/server.key" --realtime-secret-file "$work/realtime.secret" >"$work/service.log" 2>&1 &
service_pid=$!
if ! ready=$(wait_for_line "$work/service.log" "MARROWBY_SERVICE | ready | https://127.0.0.1:" 20); then
  echo "run.sh: the service did not get ready" >&2
  cat "$work/service.log" >&2
  exit 1
fi
service_port=${ready##*:}
service_port=${service_port%%[!0-9]*}

export GAME_WEBSITE_ROOT=https://marrowby.test
export GAME_CA_FILE=$work/ca/ca.pem
export GAME_CONNECT_TO=marrowby.test:443:127.0.0.1:$service_port
udp_port=$(free_port SOCK_DGRAM)
# Places beyond the bots' own: a bot that reconnects holds its old place until the server sees it
# gone, and a lobby must not be starved of its start by that.
capacity=$((lobbies * 4 + lobbies + 8))
ws_port=$(free_port SOCK_STREAM)
GAME_SERVER_PORT=$udp_port GAME_SERVER_BIND=127.0.0.1 GAME_SERVER_WEBSOCKET_PORT=$ws_port \
  GAME_SERVER_API_BASE_URL=https://marrowby.test GAME_REALTIME_SERVER_AUTH_SECRET_FILE=$work/realtime.secret \
  GAME_SERVER_CAPACITY=$capacity GAME_SERVER_MAX_PEERS_PER_ADDRESS=$capacity SDL_AUDIODRIVER=dummy \
  ${MARROWBY_LOAD_SERVER_CPU:+taskset -c "$MARROWBY_LOAD_SERVER_CPU"} "$build/marrowby" --headless --user-data-dir "$work/user" >"$work/server.log" 2>&1 &
server_pid=$!
if ! wait_for_line "$work/server.log" "Marrowby dedicated server ONLINE" 30 >/dev/null; then
  echo "run.sh: the server did not come online" >&2
  cat "$work/server.log" >&2
  exit 1
fi

if [[ -n "$flood" ]]; then
  flood_args=("$udp_port" "$seconds")
  [[ "$flood" == crafted ]] && flood_args+=(--crafted "$ws_port")
  "${others[@]}" "$build/bench_listener_flood" "${flood_args[@]}" &
  flood_pid=$!
fi

status=0
"${others[@]}" "$build/marrowby_load" --lobbies "$lobbies" --seconds "$seconds" --server-pid "$server_pid" \
  --admin-token-file "$work/service/admin.token" "$@" || status=$?
if [[ $status -ne 0 ]]; then
  echo "run.sh: the harness ended with $status; the server's last lines:" >&2
  tail -n 40 "$work/server.log" >&2
fi
if [[ -n "$flood_pid" ]]; then
  wait "$flood_pid" || true
  flood_pid=""
fi
exit $status
