#!/usr/bin/env bash
# A long load run against one wispmarsh-server on loopback, then three verdicts:
#  - no crash: the server, the relay and the load generator all live to the end, and the server
#    stops cleanly on SIGTERM;
#  - memory bounded by the players: the server's RSS (sampled from /proc) never exceeds
#      SOAK_BASE_MIB + clients x SOAK_CLIENT_KIB + players x SOAK_PLAYER_KIB
#    (defaults 64 MiB + 96 KiB per client + 4 KiB per player), and does not keep growing once
#    the players exist: the last quarter's peak stays within 10% (and 16 MiB) of the second's;
#  - every acknowledged change stored: what the server's replies confirmed to the load
#    generator is found in its SQLite database, read-only, after the server has stopped (and
#    no reply during the run showed a player with less than an earlier one had confirmed).
# Half the flows use TCP straight to the server, half UDP through a relay that drops 10% of the
# datagrams each way and delays the rest by 1 to 21 ms. The load: SOAK_CLIENTS flows in flight
# (default 1000); the first flows create SOAK_PLAYERS players (default 5 x clients), after
# that every flow is one of them coming back, each resting 2 s between visits. CI runs it for
# a minute with 200 clients (.ci/run).
#
#   tools/soak/soak.sh BUILD_DIR [SECONDS]     (./wispmarsh soak [SECONDS] builds first)
set -euo pipefail

build="${1:?usage: soak.sh BUILD_DIR [SECONDS]}"
seconds="${2:-600}"
clients="${SOAK_CLIENTS:-1000}"
players="${SOAK_PLAYERS:-$((clients * 5))}"
sample="${SOAK_SAMPLE_SECONDS:-5}"
base_mib="${SOAK_BASE_MIB:-64}"
client_kib="${SOAK_CLIENT_KIB:-96}"
player_kib="${SOAK_PLAYER_KIB:-4}"
cores="$(nproc)"
threads="${SOAK_SERVER_THREADS:-$(( cores / 2 > 4 ? 4 : (cores / 2 < 1 ? 1 : cores / 2) ))}"
bin="$build/bin"
for program in wispmarsh-server wispmarsh-loadgen wispmarsh-soak; do
  [ -x "$bin/$program" ] || { echo "soak: $bin/$program is missing (build first)" >&2; exit 2; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/wispmarsh-soak.XXXXXX")"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [ -n "${SOAK_KEEP:-}" ]; then echo "soak: files kept in $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

# The loopback clients all come from one address: the per-address limits are lifted for them.
# Set through the environment, which a server without one of these settings ignores.
export WISPMARSH_SERVER_HANDSHAKES_PER_SECOND=1000000 WISPMARSH_SERVER_MAX_CONNECTIONS_PER_ADDRESS=1000000
# Info: its counters at the stop (accepted, refused, dropped) go into the summary.
server_args=(--host 127.0.0.1 --dataDir "$work/data" --logLevel info --threads "$threads")

# A free port for both transports: the server refuses to start on a taken one.
server_pid=""
for _ in $(seq 10); do
  port=$((20000 + RANDOM % 10000))
  "$bin/wispmarsh-server" "${server_args[@]}" --port "$port" >"$work/server.log" 2>&1 &
  server_pid=$!
  for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$server_pid" 2>/dev/null; then break; fi
  wait "$server_pid" 2>/dev/null || true
  server_pid=""
done
[ -n "$server_pid" ] || { echo "soak: the server did not start:" >&2; cat "$work/server.log" >&2; exit 1; }
pids+=("$server_pid")

"$bin/wispmarsh-soak" relay --server-port "$port" --loss 10 --delay 1 --jitter 20 >"$work/relay.log" 2>&1 &
relay_pid=$!
pids+=("$relay_pid")
relay_port=""
for _ in $(seq 50); do
  relay_port="$(sed -n 's/^relay on [^ ]* port \([0-9]*\) .*/\1/p' "$work/relay.log")"
  [ -n "$relay_port" ] && break
  sleep 0.1
done
[ -n "$relay_port" ] || { echo "soak: the relay did not start:" >&2; cat "$work/relay.log" >&2; exit 1; }

echo "soak: $clients clients for ${seconds} s against wispmarsh-server (port $port, $threads threads);" \
  "UDP through a relay with 10% loss each way and 1-21 ms delay; $players players"
"$bin/wispmarsh-loadgen" --port "$port" --udp-port "$relay_port" --transport both --clients "$clients" \
  --flows 0 --duration "$seconds" --returning 0 --players "$players" --rest 2000 \
  --acks "$work/acks.txt" >"$work/loadgen.out" 2>"$work/loadgen.err" &
load_pid=$!
pids+=("$load_pid")

rss_kib() { sed -n 's/^VmRSS:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$1/status" 2>/dev/null; }
start=$SECONDS
: >"$work/rss.txt"
crashed=""
while kill -0 "$load_pid" 2>/dev/null; do
  rss="$(rss_kib "$server_pid")"
  if [ -z "$rss" ]; then crashed="the server died during the run"; break; fi
  if [ $((SECONDS - start)) -gt $((seconds + 120)) ]; then
    crashed="the load generator did not finish within 120 s of its time"
    kill "$load_pid" 2>/dev/null || true
    break
  fi
  echo "$((SECONDS - start)) $rss" >>"$work/rss.txt"
  kill -0 "$relay_pid" 2>/dev/null || { crashed="the relay died during the run"; break; }
  sleep "$sample"
done
load_status=0
wait "$load_pid" || load_status=$?
rss="$(rss_kib "$server_pid")"
[ -n "$rss" ] && echo "$((SECONDS - start)) $rss" >>"$work/rss.txt"
# 0: every flow ended well; 1: some were lost (reasons in its summary); anything else: it broke.
if [ -z "$crashed" ] && [ "$load_status" -gt 1 ]; then crashed="the load generator ended with status $load_status"; fi
[ -f "$work/acks.txt" ] || [ -n "$crashed" ] || crashed="the load generator wrote no acknowledgements"


kill -TERM "$server_pid" 2>/dev/null || true
server_status=0
wait "$server_pid" || server_status=$?
if [ -z "$crashed" ] && [ "$server_status" -ne 0 ]; then
  crashed="the server ended with status $server_status on SIGTERM"
fi
kill -TERM "$relay_pid" 2>/dev/null || true
wait "$relay_pid" 2>/dev/null || true
pids=()

cat "$work/loadgen.out"
tail -n 1 "$work/relay.log"
warnings="$(grep -c ' warning ' "$work/server.log" || true)"
errors="$(grep -c ' error ' "$work/server.log" || true)"
echo "server log: $warnings warnings, $errors errors$( [ "$errors" -gt 0 ] && echo ", first: $(grep -m1 ' error ' "$work/server.log")")"
grep -E ' info (commands|tcp accepted) ' "$work/server.log" | cut -d' ' -f3- | sed 's/^/  server: /' || true
# The kinds of warning (refusals are summarized per kind every 10 s), with their lines' count.
grep ' warning ' "$work/server.log" | cut -d' ' -f3- | sed 's/ ([0-9]* more in the last [0-9]* s)$//' |
  sort | uniq -c | sort -rn | head -n 8 | sed 's/^/  /' || true

known=0
[ -f "$work/acks.txt" ] && known=$(($(wc -l <"$work/acks.txt") - 1))
bound_kib=$((base_mib * 1024 + clients * client_kib + known * player_kib))
echo "server RSS (bound $((bound_kib / 1024)) MiB = ${base_mib} MiB + $clients x ${client_kib} KiB + $known players x ${player_kib} KiB):"
awk -v rows=12 '{ t[NR] = $1; r[NR] = $2 }
  END {
    if (NR == 0) exit
    step = NR > rows ? (NR - 1) / (rows - 1) : 1
    max = 0; for (i = 1; i <= NR; i++) if (r[i] > max) max = r[i]
    printf "  %6s  %8s\n", "s", "MiB"
    last = 0
    for (k = 0; k < rows && k < NR; k++) {
      i = int(1 + k * step + 0.5); if (i > NR) i = NR; if (i == last) continue; last = i
      bar = ""; n = int(40 * r[i] / max); for (j = 0; j < n; j++) bar = bar "#"
      printf "  %6d  %8.1f  %s\n", t[i], r[i] / 1024, bar
    }
  }' "$work/rss.txt"

verdicts=()
[ -n "$crashed" ] && verdicts+=("$crashed")
peak="$(awk 'BEGIN { m = 0 } $2 > m { m = $2 } END { print m }' "$work/rss.txt")"
if [ "$peak" -gt "$bound_kib" ]; then
  verdicts+=("peak RSS $((peak / 1024)) MiB is over the bound of $((bound_kib / 1024)) MiB")
fi
# Still growing after the players exist: the last quarter against the second.
read -r second_peak last_peak < <(awk '{ r[NR] = $2 } END {
    a = 0; b = 0
    for (i = int(NR / 4) + 1; i <= int(NR / 2); i++) if (r[i] > a) a = r[i]
    for (i = int(3 * NR / 4) + 1; i <= NR; i++) if (r[i] > b) b = r[i]
    print a, b }' "$work/rss.txt")
if [ "$second_peak" -gt 0 ] && [ "$last_peak" -gt $((second_peak + second_peak / 10 + 16384)) ]; then
  verdicts+=("RSS still growing: last quarter's peak $((last_peak / 1024)) MiB against $((second_peak / 1024)) MiB in the second")
fi
check_status=0
if [ -z "$crashed" ]; then
  "$bin/wispmarsh-soak" check --db "$work/data/wispmarsh.db" --acks "$work/acks.txt" || check_status=$?
  [ "$check_status" -ne 0 ] && verdicts+=("acknowledged changes were lost (or the check failed: status $check_status)")
fi
ok_flows="$(sed -n 's/^flows: \([0-9]*\) ok.*/\1/p' "$work/loadgen.out")"
# A reply showing a player with less than an earlier reply confirmed: lost while running.
regressions="$(sed -n 's/.*; regressions \([0-9]*\)$/\1/p' "$work/loadgen.out")"
[ "${regressions:-0}" -eq 0 ] || verdicts+=("$regressions replies showed less than earlier ones had confirmed")
wrong="$(sed -n 's/.*; wrong players \([0-9]*\);.*/\1/p' "$work/loadgen.out")"
[ "${wrong:-0}" -eq 0 ] || verdicts+=("$wrong logins were answered with another player's record")
[ "${ok_flows:-0}" -gt 0 ] || verdicts+=("no flow succeeded")

if [ ${#verdicts[@]} -eq 0 ]; then
  echo "soak: PASS ($clients clients, ${seconds} s, peak RSS $((peak / 1024)) MiB of $((bound_kib / 1024)) MiB, every acknowledged change stored)"
else
  printf 'soak: FAIL:'; printf ' %s;' "${verdicts[@]}"; echo
  SOAK_KEEP=1
  exit 1
fi
