#!/usr/bin/env bash
# The ledger suites against a real PostgreSQL server as well as SQLite: a throw-away cluster in a
# temporary folder, on a Unix socket only, run by an unprivileged user, with a password that
# reaches the suites through PGPASSWORD alone. The suites run as that user too, so that their
# read-only-file cases are not waived as they are for root. Then a station forwards to that
# server through its outages (tests/ledger/forward-outages.sh), each shown with its output.
set -euo pipefail
cd "$(dirname "$0")/../.."
export QT_QPA_PLATFORM=offscreen
export CCACHE_BASEDIR="$PWD"

pgbin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -x "$pgbin/initdb" ] || { echo "45-postgres: PostgreSQL server not installed (scripts/setup.sh --test)" >&2; exit 1; }
runas=nobody

KORL_BUILD_TARGETS="tst_ledger tst_ledgerforward korlctl-sim" scripts/build.sh
suite="$PWD/build/tests/ledger/tst_ledger"

tmp=$(mktemp -d /tmp/korl-pg.XXXXXX)
stop() {
  [ -f "$tmp/data/postmaster.pid" ] && runuser -u "$runas" -- "$pgbin/pg_ctl" -D "$tmp/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$tmp"
}
trap stop EXIT
chmod 0700 "$tmp"
chown "$runas" "$tmp"

# A fresh random password for this run only; the file initdb reads it from is the user's own.
( umask 077; head -c 18 /dev/urandom | base64 >"$tmp/pw" )
chown "$runas" "$tmp/pw"
runuser -u "$runas" -- "$pgbin/initdb" -D "$tmp/data" -U korl --pwfile="$tmp/pw" \
  --auth=scram-sha-256 -E UTF8 --no-locale >"$tmp/initdb.log" 2>&1 || { cat "$tmp/initdb.log" >&2; exit 1; }
mkdir "$tmp/socket"
chown "$runas" "$tmp/socket"
options="-c listen_addresses='' -c unix_socket_directories='$tmp/socket' -c fsync=off"
runuser -u "$runas" -- "$pgbin/pg_ctl" -D "$tmp/data" -l "$tmp/server.log" -w -t 60 \
  -o "$options" start >/dev/null ||
  { cat "$tmp/server.log" >&2; exit 1; }

PGPASSWORD=$(cat "$tmp/pw")
export PGPASSWORD
runuser -u "$runas" -- "$pgbin/createdb" -h "$tmp/socket" -U korl korl_ledger

# runuser keeps the environment it is given (PGPASSWORD, the address); HOME is the test folder
# because nobody has none.
export KORL_TEST_PG="postgresql://korl@/korl_ledger?host=$tmp/socket"
cd "$tmp"
runuser -u "$runas" -- env HOME="$tmp" TMPDIR="$tmp" LC_ALL=C.UTF-8 "$suite"
runuser -u "$runas" -- env HOME="$tmp" TMPDIR="$tmp" LC_ALL=C.UTF-8 \
  "$(dirname "$suite")/tst_ledgerforward"
mkdir "$tmp/outages"
chown "$runas" "$tmp/outages"
runuser -u "$runas" -- env HOME="$tmp" TMPDIR="$tmp" SIM="$OLDPWD/build/tests/korlctl/korlctl-sim" \
  PGBIN="$pgbin" PGDATA="$tmp/data" PGSOCK="$tmp/socket" PGSTART="$options" WORK="$tmp/outages" \
  bash "$OLDPWD/tests/ledger/forward-outages.sh"
