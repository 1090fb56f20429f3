#!/usr/bin/env bash
# Signs Windows programs, libraries and installers in place (Authenticode, SHA-256) with
# osslsigncode, from a PKCS#12 certificate:
#   KORL_SIGN_PFX=cert.p12 KORL_SIGN_PASSWORD_FILE=pass.txt scripts/sign-windows.sh FILE...
#   KORL_SIGN_PFX           the certificate with its private key (.p12/.pfx)
#   KORL_SIGN_PASSWORD_FILE a file holding its password (first line), or
#   KORL_SIGN_PASSWORD      the password itself, in the environment
#   KORL_SIGN_TIMESTAMP_URL (optional) an RFC 3161 time-stamp server; with it a signature stays
#                           valid after the certificate expires
# The password reaches osslsigncode through a file or its standard input, never its command line
# (which any user can read while it runs), and is never printed.
# Exit code 2 when KORL_SIGN_PFX is not set; 1 when signing a file failed (it is left unsigned).
set -euo pipefail

if [ -z "${KORL_SIGN_PFX:-}" ]; then
  echo "sign-windows: KORL_SIGN_PFX not set: nothing signed" >&2
  exit 2
fi
[ -r "$KORL_SIGN_PFX" ] || { echo "sign-windows: cannot read $KORL_SIGN_PFX" >&2; exit 1; }
if [ -z "${KORL_SIGN_PASSWORD_FILE:-}" ] && [ -z "${KORL_SIGN_PASSWORD+set}" ]; then
  echo "sign-windows: set KORL_SIGN_PASSWORD_FILE or KORL_SIGN_PASSWORD" >&2
  exit 1
fi
[ $# -gt 0 ] || { echo "usage: sign-windows.sh FILE..." >&2; exit 1; }

timestamp=()
[ -n "${KORL_SIGN_TIMESTAMP_URL:-}" ] && timestamp=(-ts "$KORL_SIGN_TIMESTAMP_URL")

sign_one() { # <file> <signed copy>
  local args=(sign -pkcs12 "$KORL_SIGN_PFX" -h sha256 -n "КОРЛ конфигуратор"
    "${timestamp[@]}" -in "$1" -out "$2")
  if [ -n "${KORL_SIGN_PASSWORD_FILE:-}" ]; then
    osslsigncode "${args[@]}" -readpass "$KORL_SIGN_PASSWORD_FILE"
  else
    # printf is a shell builtin: the password shows in no process list.
    printf '%s\n' "$KORL_SIGN_PASSWORD" | osslsigncode "${args[@]}" -readpass -
  fi
}

for file in "$@"; do
  # osslsigncode writes only a new file: a private folder beside the file, so the signed copy
  # replaces it by a rename.
  work=$(mktemp -d "$(dirname "$file")/.signing.XXXXXX")
  if ! sign_one "$file" "$work/signed" >"$work/log" 2>&1; then
    # osslsigncode's messages name files and servers, never the password.
    cat "$work/log" >&2
    rm -rf "$work"
    echo "sign-windows: signing $file failed" >&2
    exit 1
  fi
  chmod --reference="$file" "$work/signed"
  mv -f "$work/signed" "$file"
  rm -rf "$work"
  echo "sign-windows: signed $(basename "$file")"
done
