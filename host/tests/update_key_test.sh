#!/usr/bin/env bash
# The build's update-signing pair and how the service gets it:
#   make-update-key.sh writes the service's format (base64 seed+public key, mode 0600; base64 public
#   key and a newline) once, and keeps an existing pair
#   use-update-key.sh puts the pair into a data directory seeded with another key and signs its
#   manifest again, so every package it names verifies (openssl) under the build's public key
set -uo pipefail
server=${1:?usage: update_key_test.sh <lumo-server> <lumo-sign-update>}
signer=${2:?usage: update_key_test.sh <lumo-server> <lumo-sign-update>}
tools=$(cd "$(dirname "$0")/../../tools" && pwd)
work=$(mktemp -d)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
. "$(dirname "$0")/desktop/checks.sh"

keys="$work/build/update-key"
"$tools/make-update-key.sh" "$keys" || fail "make-update-key.sh failed"
report
python3 - "$keys" <<'PY' || fail "the pair is not in the service's format"
import base64, sys
keys = sys.argv[1]
secret_text = open(keys + "/update-signing.key").read()
public_text = open(keys + "/update-signing.pub").read()
assert "\n" not in secret_text, "the secret key file has a line break"
assert public_text.endswith("\n") and public_text.count("\n") == 1, "the public key file is not one line"
secret, public = base64.b64decode(secret_text, validate=True), base64.b64decode(public_text.strip(), validate=True)
assert len(secret) == 64 and len(public) == 32, (len(secret), len(public))
assert secret[32:] == public, "the secret key does not carry its public half"
PY
[ "$(stat -c %a "$keys/update-signing.key")" = 600 ] || fail "the secret key is readable by others"
before=$(cat "$keys/update-signing.key")
"$tools/make-update-key.sh" "$keys" && [ "$(cat "$keys/update-signing.key")" = "$before" ] || fail "a second run replaced the pair"
report

# A data directory the service seeded with a key of its own.
data="$work/server"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$server" --listen "127.0.0.1:$port" --data "$data" --demo >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 300); do [ -s "$data/update/update.json" ] && grep -q listening "$work/server.log" && break; sleep 0.1; done
kill "$server_pid"; wait "$server_pid" 2>/dev/null; server_pid=
[ -s "$data/update/update.json" ] || fail "the service seeded no manifest"
cmp -s "$keys/update-signing.key" "$data/keys/update-signing.key" && fail "the service generated the build's key"
report

# verified: every signature in the manifest signs the package its url names, under the build's key.
verified() {
  python3 - "$data" "$keys/update-signing.pub" <<'PY'
import base64, json, os, subprocess, sys, tempfile
data, pub = sys.argv[1:]
manifest = json.load(open(data + "/update/update.json"))
entries = [manifest] + list(manifest.get("platforms", {}).values())
signed = [e for e in entries if "signature" in e]
assert signed, "nothing is signed"
with tempfile.TemporaryDirectory() as tmp:
    der = bytes.fromhex("302a300506032b6570032100") + base64.b64decode(open(pub).read().strip())
    open(tmp + "/pub.der", "wb").write(der)
    subprocess.run(["openssl", "pkey", "-pubin", "-inform", "DER", "-in", tmp + "/pub.der", "-out", tmp + "/pub.pem"], check=True)
    for e in signed:
        package = data + "/objects/zuno-update/" + os.path.basename(e["url"])
        open(tmp + "/sig", "wb").write(base64.b64decode(e["signature"]))
        r = subprocess.run(["openssl", "pkeyutl", "-verify", "-pubin", "-inkey", tmp + "/pub.pem", "-rawin",
                            "-in", package, "-sigfile", tmp + "/sig"], capture_output=True)
        assert r.returncode == 0, "signature of " + e["url"] + " does not verify"
PY
}
verified 2>/dev/null && fail "the seeded manifest already verified under the build's key"
"$tools/use-update-key.sh" "$keys" "$signer" "$data" || fail "use-update-key.sh failed"
cmp -s "$keys/update-signing.key" "$data/keys/update-signing.key" || fail "the data directory did not get the build's key"
[ "$(stat -c %a "$data/keys/update-signing.key")" = 600 ] || fail "the data directory's secret key is readable by others"
verified || fail "the manifest does not verify under the build's key after use-update-key.sh"
report
stamp=$(stat -c %.9Y "$data/update/update.json")
"$tools/use-update-key.sh" "$keys" "$signer" "$data" && [ "$(stat -c %.9Y "$data/update/update.json")" = "$stamp" ] \
  || fail "a second run signed the manifest again although the key was the same"
report
echo "update key passed"
