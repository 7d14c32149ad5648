#!/usr/bin/env bash
# Writes an Ed25519 update-signing pair into OUTDIR once (an existing pair is kept), in the
# service's own format: update-signing.key = base64 of the 64-byte secret (seed, then public
# key), mode 0600; update-signing.pub = base64 of the 32-byte public key and a newline.
# The pair signs packages for `make run` and the tests of this build; it is never committed.
set -euo pipefail
out=${1:?usage: make-update-key.sh OUTDIR}
key="$out/update-signing.key" pub="$out/update-signing.pub"
[ -s "$key" ] && [ -s "$pub" ] && exit 0
mkdir -p "$out"
umask 077
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
openssl genpkey -algorithm ed25519 -out "$tmp/key.pem"
# The raw seed and public key are the last 32 bytes of their DER forms.
openssl pkey -in "$tmp/key.pem" -outform DER | tail -c 32 >"$tmp/seed"
openssl pkey -in "$tmp/key.pem" -pubout -outform DER | tail -c 32 >"$tmp/public"
[ "$(wc -c <"$tmp/seed")" -eq 32 ] && [ "$(wc -c <"$tmp/public")" -eq 32 ] || { echo "make-update-key.sh: openssl gave no Ed25519 key" >&2; exit 1; }
cat "$tmp/seed" "$tmp/public" | base64 -w0 >"$tmp/update-signing.key"
{ base64 -w0 <"$tmp/public"; echo; } >"$tmp/update-signing.pub"
chmod 600 "$tmp/update-signing.key"
chmod 644 "$tmp/update-signing.pub"
mv "$tmp/update-signing.key" "$key"
mv "$tmp/update-signing.pub" "$pub"
