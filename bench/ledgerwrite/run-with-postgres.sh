#!/usr/bin/env bash
# bench_ledgerwrite with its PostgreSQL part: a throw-away cluster in a temporary folder, on a
# Unix socket only, run by an unprivileged user when started as root, with a password for this
# run alone; removed at the end. Arguments go to the bench (--rows N --group N). The server's
# fsync is on unless KORL_BENCH_PG_FSYNC=off; it is the same server for ours and pgbench's.
# Pin it as a whole, e.g. `taskset -c 2,3 bench/ledgerwrite/run-with-postgres.sh`.
set -euo pipefail
cd "$(dirname "$0")/../.."
export CCACHE_BASEDIR="$PWD"

pgbin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -x "$pgbin/initdb" ] || { echo "run-with-postgres: PostgreSQL server not installed (scripts/setup.sh --test)" >&2; exit 1; }
command -v pgbench >/dev/null || { echo "run-with-postgres: pgbench not found" >&2; exit 1; }
fsync=${KORL_BENCH_PG_FSYNC:-on}
case "$fsync" in on|off) ;; *) echo "run-with-postgres: KORL_BENCH_PG_FSYNC is on or off" >&2; exit 2 ;; esac

KORL_BUILD_TARGETS=bench_ledgerwrite scripts/build.sh >/dev/null
bench="$PWD/build/bench/ledgerwrite/bench_ledgerwrite"

as=()
runas=$(id -un)
if [ "$(id -u)" = 0 ]; then
  runas=nobody
  as=(runuser -u "$runas" --)
fi
tmp=$(mktemp -d /tmp/korl-pgbench.XXXXXX)
stop() {
  [ -f "$tmp/data/postmaster.pid" ] && "${as[@]}" "$pgbin/pg_ctl" -D "$tmp/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$tmp"
}
trap stop EXIT
chmod 0700 "$tmp"
chown "$runas" "$tmp"

( umask 077; head -c 18 /dev/urandom | base64 >"$tmp/pw" )
chown "$runas" "$tmp/pw"
"${as[@]}" "$pgbin/initdb" -D "$tmp/data" -U korl --pwfile="$tmp/pw" \
  --auth=scram-sha-256 -E UTF8 --no-locale >"$tmp/initdb.log" 2>&1 || { cat "$tmp/initdb.log" >&2; exit 1; }
mkdir "$tmp/socket"
chown "$runas" "$tmp/socket"
"${as[@]}" "$pgbin/pg_ctl" -D "$tmp/data" -l "$tmp/server.log" -w -t 60 \
  -o "-c listen_addresses='' -c unix_socket_directories='$tmp/socket' -c fsync=$fsync" start >/dev/null ||
  { cat "$tmp/server.log" >&2; exit 1; }

PGPASSWORD=$(cat "$tmp/pw")
export PGPASSWORD
"${as[@]}" env PGPASSWORD="$PGPASSWORD" "$pgbin/createdb" -h "$tmp/socket" -U korl korl_ledger

echo "PostgreSQL $("$pgbin/postgres" --version | awk '{print $3}'), fsync=$fsync"
KORL_BENCH_POSTGRES="postgresql://korl@/korl_ledger?host=$tmp/socket" "$bench" "$@"
