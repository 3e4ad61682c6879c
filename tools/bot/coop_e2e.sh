#!/usr/bin/env bash
# Two bots play one co-op shift on loopback: the local web service, a headless server with the
# service as its registry, bot 1 hosting a code lobby and bot 2 joining by its code.
#
#   tools/bot/coop_e2e.sh OUT_DIR quick|standard [--web-bot2] [bot options]
#
# --web-bot2: bot 2 plays as a browser player (--web), over the server's WebSocket listener.
# quick: "standard" on "corvane_plaza" at "nightmare_raid", bots standing still, at most 180 s.
# standard: "weenie" with --play, at most 600 s. Bot options go to both bots.
# OUT_DIR gets bot1.log, bot2.log, service/, server/, bot1/ and bot2/ (their user data folders)
# and results.json (the service's stored match results). Exit 0 only when both bots exited 0
# and printed their results line; then both results lines and "coop_e2e: MODE shift passed" are
# printed. MARROWBY_BUILD_DIR names the build (default build/test).
set -uo pipefail

usage() {
    echo "usage: $0 OUT_DIR quick|standard [--web-bot2] [bot options]" >&2
    exit 2
}
[[ $# -ge 2 ]] || usage
out=$1
run_mode=$2
shift 2
case "$run_mode" in
quick) shift_args=(--mode standard --map corvane_plaza --difficulty nightmare_raid) limit=180 ;;
standard) shift_args=(--mode standard --map corvane_plaza --difficulty weenie --play) limit=600 ;;
*) usage ;;
esac
bot2_args=()
if [[ ${1:-} == --web-bot2 ]]; then
    bot2_args=(--web)
    shift
fi

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${MARROWBY_BUILD_DIR:-$root/build/test}
game=$build/marrowby
service_program=$build/marrowby_service
bot=${MARROWBY_BOT:-$build/marrowby_bot}
[[ -x "$bot" ]] || bot=$build/tools/bot/marrowby_bot
make_ca=$build/make_test_ca
for program in "$game" "$service_program" "$bot" "$make_ca"; do
    [[ -x "$program" ]] || { echo "coop_e2e: $program is not built" >&2; exit 1; }
done

mkdir -p "$out/service" "$out/server/data" "$out/bot1" "$out/bot2"
out=$(cd "$out" && pwd)
pids=()
stop_all() {
    # Newest first: the bots, then the server, then the service.
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap stop_all EXIT
trap 'exit 143' TERM INT

# Waits up to $3 seconds for text $2 in file $1 while process $4 lives; 0 once it is there.
wait_for_line() {
    local file=$1 text=$2 seconds=$3 pid=$4 waited=0
    until grep -qF -- "$text" "$file" 2>/dev/null; do
        kill -0 "$pid" 2>/dev/null || return 1
        ((waited >= seconds * 10)) && return 1
        sleep 0.1
        waited=$((waited + 1))
    done
    return 0
}

free_port() {
    python3 -c 'import socket,sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM if sys.argv[1] == "udp" else socket.SOCK_STREAM)
s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])' "$1"
}

# ---- the test CA and the service ----
ca=$out/service/ca
"$make_ca" "$ca" >/dev/null || { echo "coop_e2e: the test CA could not be written" >&2; exit 1; }
secret_file=$out/service/realtime.secret
(umask 077 && head -c 48 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$secret_file")
"$service_program" --data-dir "$out/service/data" --listen 127.0.0.1:0 --tls-cert "$ca/server.pem" \
    --tls-key "$ca/server.key" --website-root https://marrowby.test --realtime-secret-file "$secret_file" \
    >"$out/service/service.log" 2>&1 &
pids+=($!)
service_pid=$!
if ! wait_for_line "$out/service/service.log" "MARROWBY_SERVICE | ready | https://127.0.0.1:" 20 "$service_pid"; then
    echo "coop_e2e: the service did not start; see $out/service/service.log" >&2
    exit 1
fi
service_port=$(grep -oE 'MARROWBY_SERVICE \| ready \| https://127\.0\.0\.1:[0-9]+' "$out/service/service.log" |
    head -1 | grep -oE '[0-9]+$')
export GAME_WEBSITE_ROOT=https://marrowby.test
export GAME_CA_FILE=$ca/ca.pem
export GAME_CONNECT_TO=marrowby.test:443:127.0.0.1:$service_port
export SDL_AUDIODRIVER=dummy

# ---- the server ----
ws_port=$(free_port tcp)
[[ ${#bot2_args[@]} -gt 0 ]] && bot2_args+=(--ws-url "ws://127.0.0.1:$ws_port/marrowby/ws")
GAME_REALTIME_SERVER_AUTH_SECRET_FILE=$secret_file GAME_SERVER_API_BASE_URL=https://marrowby.test \
    GAME_SERVER_BIND=127.0.0.1 GAME_SERVER_PORT=$(free_port udp) GAME_SERVER_WEBSOCKET_PORT=$ws_port \
    "$game" --headless --resources-dir "$build/res" --user-data-dir "$out/server/data" \
    >"$out/server/server.log" 2>&1 &
pids+=($!)
server_pid=$!
if ! wait_for_line "$out/server/server.log" "Marrowby dedicated server ONLINE:" 30 "$server_pid"; then
    echo "coop_e2e: the server did not come online; see $out/server/server.log" >&2
    exit 1
fi

# ---- the bots ----
for n in 1 2; do cp "$root/tests/fixtures/saves/bot_armed.json" "$out/bot$n/marrowby_save.json"; done
common=(--service https://marrowby.test --ca-file "$ca/ca.pem" --admin-token "$out/service/data/admin.token"
    --timeout "$limit")
"$bot" --user-data-dir "$out/bot1" --create code --players 2 --code-file "$out/lobby.code" "${shift_args[@]}" \
    "${common[@]}" "$@" >"$out/bot1.log" 2>&1 &
bot1=$!
pids+=($bot1)
"$bot" --user-data-dir "$out/bot2" --join-file "$out/lobby.code" "${shift_args[@]}" "${common[@]}" \
    "${bot2_args[@]}" "$@" \
    >"$out/bot2.log" 2>&1 &
bot2=$!
pids+=($bot2)
wait "$bot1"
rc1=$?
wait "$bot2"
rc2=$?

# ---- the stored results ----
curl --silent --show-error --max-time 10 --cacert "$ca/ca.pem" --connect-to "$GAME_CONNECT_TO" -X POST \
    -H "Content-Type: application/json" -d "{}" -H "Authorization: Bearer $(tr -d ' \n' <"$out/service/data/admin.token")" \
    https://marrowby.test/_local/realtime/results >"$out/results.json" ||
    echo "coop_e2e: the results list could not be read" >&2

status=0
for n in 1 2; do
    rc_var=rc$n
    if [[ ${!rc_var} -ne 0 ]] || ! grep -q "^MARROWBY_BOT | results |" "$out/bot$n.log"; then
        echo "coop_e2e: bot $n exited ${!rc_var} without its results line; see $out/bot$n.log" >&2
        status=1
    fi
done
if [[ $status -eq 0 ]]; then
    for n in 1 2; do
        echo "coop_e2e: bot $n: $(grep -m1 "^MARROWBY_BOT | results |" "$out/bot$n.log")"
    done
    echo "coop_e2e: $run_mode shift passed; logs in $out"
fi
exit "$status"
