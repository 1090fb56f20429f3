#!/usr/bin/env bash
# A station forwarding to a real PostgreSQL server through its outages: the server stopped
# mid-station, a backend terminated, a backend stopped with SIGSTOP, a listener that accepts and
# never answers, and kill -9 while rows are on their way. In each the units go on, the program
# ends within a second when asked, and after the next run every row is on the server once.
# Run by scripts/stages/45-postgres.sh, as the server's user, with:
#   SIM (korlctl-sim), PGBIN, PGDATA, PGSOCK, PGPASSWORD, PGSTART (the server's options, as
#   pg_ctl -o takes them), WORK (a folder of this user's)
set -euo pipefail
PG="postgresql://korl@/korl_ledger?host=$PGSOCK"
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
cd "$WORK"
cat >profile.json <<'JSON'
{"format": "korl-profile", "version": 1,
 "settings": {"speed": 9600, "address": 5, "run": "00:30:00", "sleep": "02:00:00",
              "sleep-mode": "timer", "threshold": 10500},
 "wake": {"relay": false, "24v": false, "rs232": false, "lamp": false}}
JSON
q() { "$PGBIN/psql" -X -q -h "$PGSOCK" -U korl -d korl_ledger -Atc "$1"; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }
failures=0
q "DROP TABLE IF EXISTS ledger_records, ledger_schema"
check() { # DESCRIPTION EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then echo "  ok: $1 ($3)"; else echo "  FAILED: $1: expected $2, got $3"; failures=$((failures + 1)); fi
}
# Six units plugged 300 ms apart, each 100 ms an exchange, so that an outage falls mid-run.
plugs() {
  local p="" i
  for i in 1 2 3 4 5 6; do p="$p|$((i * 300)) plug serial=$1$i,delay-us=20000"; done
  echo "${p#|}"
}
station() { # CASE LEDGER [more station options]: runs in the background, its pid in $station_pid
  local case=$1 ledger=$2
  shift 2
  XDG_DATA_HOME="$WORK/$case" KORL_SIM_EVENTS="$(plugs "$case")" \
    "$SIM" station profile.json --address-from 10 --station "$case" --ledger "$ledger" "$@" \
    >"$WORK/$case.out" 2>&1 &
  station_pid=$!
}
finish() { # CASE: waits for the station, shows its lines and exit code
  local rc=0
  wait "$station_pid" || rc=$?
  sed 's/^/  | /' "$WORK/$1.out"
  echo "  exit code $rc"
  station_rc=$rc
}
stop_station() { # SIGNAL CASE: stops the running station; it must end within a second, every unit done
  local start took
  start=$(now_ms)
  kill -"$1" "$station_pid"
  finish "$2"
  took=$(($(now_ms) - start))
  echo "  ended $took ms after SIG$1"
  check "ended within a second" yes "$([ "$took" -le 1000 ] && echo yes || echo no)"
  check "units verified" 6 "$(grep -c 'проверено' "$WORK/$2.out")"
}
sync_case() { # CASE [ADDRESS]: ledger sync from that case's local ledger
  local rc=0
  XDG_DATA_HOME="$WORK/$1" "$SIM" ledger sync --ledger "${2:-$PG}" >"$WORK/$1.sync" 2>&1 || rc=$?
  sed 's/^/  | /' "$WORK/$1.sync"
  sync_rc=$rc
}
on_server() { q "SELECT COUNT(*) || ' rows, ' || COUNT(DISTINCT row_id) || ' ids, ' || COUNT(*) FILTER (WHERE result = 'passed') || ' passed' FROM ledger_records WHERE station = '$1'"; }
backends() { q "SELECT pid FROM pg_stat_activity WHERE datname = 'korl_ledger' AND backend_type = 'client backend' AND pid <> pg_backend_pid()"; }

echo "--- the server stopped mid-station, started again after it"
station stopped "$PG" --count 6
sleep 0.8
"$PGBIN/pg_ctl" -D "$PGDATA" -m fast -w stop >/dev/null
finish stopped
check "station exit code" 0 "$station_rc"
check "units verified" 6 "$(grep -c 'проверено' "$WORK/stopped.out")"
"$PGBIN/pg_ctl" -D "$PGDATA" -l "$WORK/server.log" -o "$PGSTART" -w start >/dev/null
sync_case stopped
check "ledger sync exit code" 0 "$sync_rc"
check "on the server" "6 rows, 6 ids, 6 passed" "$(on_server stopped)"

echo "--- the station's backend terminated (pg_terminate_backend)"
station terminated "$PG" --count 6
sleep 0.8
echo "  terminated: $(q "SELECT COUNT(*) FROM (SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = 'korl_ledger' AND backend_type = 'client backend' AND pid <> pg_backend_pid()) t") backend(s)"
finish terminated
check "station exit code" 0 "$station_rc"
sync_case terminated
check "ledger sync exit code" 0 "$sync_rc"
check "on the server" "6 rows, 6 ids, 6 passed" "$(on_server terminated)"

echo "--- the station's backend stopped with SIGSTOP (statements bounded to 1 s), then Ctrl+C"
station sigstop "$PG&statement_timeout=1"
sleep 0.8
stopped_pids=$(backends)
kill -STOP $stopped_pids
echo "  stopped backend(s): $stopped_pids"
sleep 1.6
stop_station INT sigstop
# The statement on the stopped backend is cut at its bound; a new connection sends the rows.
check "rows sent past the stopped backend" 1 "$(grep -c 'не отправлено на сервер линии записей: 0' -i "$WORK/sigstop.out")"
kill -CONT $stopped_pids
sync_case sigstop "$PG&statement_timeout=1"
check "ledger sync exit code" 0 "$sync_rc"
check "on the server" "6 rows, 6 ids, 6 passed" "$(on_server sigstop)"

echo "--- a listener that accepts and never answers, then SIGTERM"
python3 - "$WORK/silent.port" <<'PY' &
import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(64)
open(sys.argv[1], "w").write(str(s.getsockname()[1]))
held = []
while True:
    c, _ = s.accept(); held.append(c)  # accepted, never answered
PY
listener=$!
for _ in $(seq 50); do [ -s "$WORK/silent.port" ] && break; sleep 0.1; done
silent="postgresql://korl@127.0.0.1:$(cat "$WORK/silent.port")/korl_ledger?connect_timeout=3"
station silent "$silent"
sleep 2.4
stop_station TERM silent
XDG_DATA_HOME="$WORK/silent" "$SIM" ledger status --ledger "$silent" | sed 's/^/  | /'
start=$(now_ms)
sync_case silent "$silent"
echo "  ledger sync gave up after $(($(now_ms) - start)) ms"
check "ledger sync exit code (nothing sent, ledger unavailable)" 2 "$sync_rc"
kill "$listener"

echo "--- kill -9 while rows are on their way (each insert on the server slowed to 0.3 s)"
q "CREATE OR REPLACE FUNCTION slow_insert() RETURNS trigger LANGUAGE plpgsql AS \$\$ BEGIN PERFORM pg_sleep(0.3); RETURN NEW; END \$\$"
q "CREATE TRIGGER slow_insert BEFORE INSERT ON ledger_records FOR EACH ROW EXECUTE FUNCTION slow_insert()"
station killed "$PG"
sleep 1.9
kill -KILL "$station_pid"
finish killed
echo "  on the server after kill -9: $(on_server killed)"
q "DROP TRIGGER slow_insert ON ledger_records"
XDG_DATA_HOME="$WORK/killed" "$SIM" ledger status --ledger "$PG" | sed 's/^/  | /'
sync_case killed
check "ledger sync exit code" 0 "$sync_rc"
# The units in flight at the kill keep their pending rows: outcome unknown until read again.
local_rows=$(XDG_DATA_HOME="$WORK/killed" "$SIM" ledger --csv | tail -n +2 | grep -c . || true)
check "every local row on the server once" "$local_rows rows, $local_rows ids" "$(on_server killed | sed 's/, [0-9]* passed//')"

[ "$failures" -eq 0 ] || { echo "forward-outages: $failures check(s) failed" >&2; exit 1; }
