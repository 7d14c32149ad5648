#!/usr/bin/env bash
# The client's Debian package, made once with cpack from a build directory:
#   fields:   name, version, section, and the libraries it runs on
#   files:    the executable, the menu entry and the hicolor icons (each of the size its folder says), nothing else
#   entry:    valid; Exec, Icon and StartupWMClass name what the package ships and how its window is known
#   install:  apt resolves it on this system (simulated; a real install is not made on a shared machine)
#   start:    the unpacked client shows its sign-in window with the entry's window class and the themed icons,
#             or the built-in logo where the theme has none
#   update:   publish-demo-update.sh makes a fresh demo service offer the package as the signed Linux update
#             (verified with openssl against the service's public key), serves its bytes, leaves the other
#             entries as they were, gives the same manifest when run again, and refuses bad input untouched
set -uo pipefail
build=${1:?usage: package_test.sh <build-dir> <lumo-server> <lumo-sign-update>}
server=${2:?usage: package_test.sh <build-dir> <lumo-server> <lumo-sign-update>}
sign=${3:?usage: package_test.sh <build-dir> <lumo-server> <lumo-sign-update>}
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$build" && pwd)

if [ -z "${PACKAGE_TEST_IN_XVFB:-}" ]; then
  # A private session bus: the client's desktop parts never reach the session this test was started from.
  PACKAGE_TEST_IN_XVFB=1 exec timeout 220 dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi

work=$(mktemp -d)
server_pid=
host_pid=
cleanup() {
  [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
. "$(dirname "$0")/desktop/checks.sh"
show_logs() {
  for log in cpack host server; do
    [ -f "$work/$log.log" ] && { echo "--- $log"; tail -n 30 "$work/$log.log"; }
  done
}

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 || fail "cpack failed"
deb=$work/out/lumo-im_3.2.0_amd64.deb
[ -f "$deb" ] || fail "no lumo-im_3.2.0_amd64.deb; cpack made: $(ls "$work/out")"
report

# Fields.
while read -r field expected; do
  actual=$(dpkg-deb -f "$deb" "$field")
  [ "$actual" = "$expected" ] || fail "$field is '$actual', expected '$expected'"
done <<'EOF'
Package lumo-im
Version 3.2.0
Section net
Architecture amd64
EOF
depends=$(dpkg-deb -f "$deb" Depends)
for library in libwebkit2gtk-4.1-0 libgtk-3-0 libcurl4; do
  [[ ", $depends," =~ ,\ "$library"[\ ,] ]] || fail "Depends does not name $library: $depends"
done

# Files: exactly these, the executable executable.
icon_sizes=(16 24 32 48 64 128 256)
expected=(./usr/bin/lumo-im ./usr/share/applications/lumo-im.desktop)
for size in "${icon_sizes[@]}"; do expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/lumo-im.png"); done
listing=$(dpkg-deb -c "$deb")
files=$(awk '$1 !~ /^d/ {print $6}' <<<"$listing" | sort)
[ "$files" = "$(printf '%s\n' "${expected[@]}" | sort)" ] || fail "the package holds other files than expected:
$files"
grep -Eq '^-rwxr-xr-x .* \./usr/bin/lumo-im$' <<<"$listing" || fail "usr/bin/lumo-im is not executable"

dpkg-deb -x "$deb" "$work/root" || fail "dpkg-deb -x failed"
report
for size in "${icon_sizes[@]}"; do
  png=$work/root/usr/share/icons/hicolor/${size}x${size}/apps/lumo-im.png
  actual=$(python3 -c 'import struct, sys; d = open(sys.argv[1], "rb").read(24); print("%dx%d" % struct.unpack(">II", d[16:24]) if d[:8] == b"\x89PNG\r\n\x1a\n" else "not a PNG")' "$png")
  [ "$actual" = "${size}x${size}" ] || fail "the ${size}x${size} icon is $actual"
done

# Menu entry.
entry=$work/root/usr/share/applications/lumo-im.desktop
desktop-file-validate "$entry" >"$work/validate.log" 2>&1 || fail "desktop-file-validate: $(cat "$work/validate.log")"
key() { sed -n "s/^$1=//p" "$entry"; }
[ "$(key Name)" = "Lumo IM+" ] || fail "Name is '$(key Name)'"
[ -x "$work/root/usr/bin/$(key Exec)" ] || fail "Exec '$(key Exec)' is not the packaged executable"
[ "$(key Icon)" = lumo-im ] || fail "Icon is '$(key Icon)', the packaged icons are lumo-im"
wm_class=$(key StartupWMClass)
[ -n "$wm_class" ] || fail "the entry has no StartupWMClass"

# Installable here: every dependency resolves (--reinstall: the same answer where it is installed already).
apt-get install --simulate --reinstall --no-install-recommends "$deb" >"$work/apt.log" 2>&1 \
  || fail "apt-get cannot install the package: $(tail -n 5 "$work/apt.log")"
grep -q '^Inst lumo-im ' "$work/apt.log" || fail "apt-get would not install lumo-im: $(tail -n 5 "$work/apt.log")"
report

# A fresh demo service (it makes its own update key) for the client and the update.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
data=$work/server
"$server" --listen "127.0.0.1:$port" --data "$data" --demo >"$work/server.log" 2>&1 &
server_pid=$!
wait_for 30 grep -q 'listening on' "$work/server.log" || fail "lumo-server did not start"
report

# Start: the unpacked client shows its sign-in window with the entry's window class. Installed, its icon
# comes from the theme at every packaged size; run where the theme has none (a build tree), it is the
# built-in logo, one 256 px image.
window_icons() {
  xprop -len 100000000 -id "$1" -f _NET_WM_ICON 32c _NET_WM_ICON | python3 -c '
import sys
text = sys.stdin.read()
values = [int(v) for v in text.split("=", 1)[1].replace(",", " ").split()] if "=" in text else []
sizes, i = set(), 0
while i + 1 < len(values):
    sizes.add(values[i])
    i += 2 + values[i] * values[i + 1]
print(" ".join(str(s) for s in sorted(sizes)))'
}
mkdir -p "$work/home"
trace=$work/trace.log
while IFS='|' read -r case data_dirs expected_icons; do
  rm -f "$trace"
  HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config" \
    XDG_DATA_DIRS="$data_dirs" LUMO_API_BASE="http://127.0.0.1:$port" LUMO_HOST_TRACE="$trace" \
    "$work/root/usr/bin/lumo-im" >"$work/host.log" 2>&1 &
  host_pid=$!
  wait_for 90 grep -q ' shown main_login$' "$trace" 2>/dev/null || fail "$case: the client never showed main_login"
  report
  # The trace line can come before the client's X requests are flushed: wait for what the display shows.
  find_window() { window=$(xdotool search --name '^登录 - Lumo IM\+$' | head -n 1); [ -n "$window" ]; }
  wait_for 30 find_window || fail "$case: no sign-in window on the display"
  report
  wait_for 10 bash -c "xprop -id $window _NET_WM_ICON | grep -q ' = '" 2>/dev/null
  class=$(xprop -id "$window" WM_CLASS)
  [ "$class" = "WM_CLASS(STRING) = \"$wm_class\", \"$wm_class\"" ] || fail "$case: window class $class, the entry says $wm_class"
  icons=$(window_icons "$window")
  [ "$icons" = "$expected_icons" ] || fail "$case: window icon sizes '$icons', expected '$expected_icons'"
  kill "$host_pid"
  wait "$host_pid" 2>/dev/null
  host_pid=
done <<EOF
installed|$work/root/usr/share:/usr/share|${icon_sizes[*]}
without the theme icon|$work/empty|256
EOF
report

# Update: refused input leaves everything as it was.
mkdir -p "$work/bad" "$work/keyless/update"
cp "$deb" "$work/bad/lumo im.deb"
cp "$data/update/update.json" "$work/keyless/update/update.json"
while IFS='|' read -r case package data_dir; do
  before=$(cat "$data_dir/update/update.json")
  if "$root/tools/publish-demo-update.sh" "$(dirname "$sign")" "$data_dir" "$package" >"$work/publish.log" 2>&1; then
    fail "publishing with $case succeeded"
  fi
  [ "$(cat "$data_dir/update/update.json")" = "$before" ] || fail "publishing with $case changed the manifest"
  leftovers=$(find "$data_dir/objects/zuno-update" -mindepth 1 ! -name lumo-im-3.3.0-demo.bin 2>/dev/null)
  [ -z "$leftovers" ] || fail "publishing with $case left $leftovers"
done <<EOF
no package|$work/missing.deb|$data
a name the service cannot serve|$work/bad/lumo im.deb|$data
no update key|$deb|$work/keyless
EOF

manifest=$data/update/update.json
served() { curl -fsS "http://127.0.0.1:$port/app/update.json"; }
served >"$work/before.json" || fail "the demo service serves no manifest"
"$root/tools/publish-demo-update.sh" "$(dirname "$sign")" "$data" "$deb" >"$work/publish.log" 2>&1 \
  || fail "publish-demo-update.sh failed: $(cat "$work/publish.log")"
first=$(cat "$manifest")
"$root/tools/publish-demo-update.sh" "$(dirname "$sign")" "$data" "$deb" >"$work/publish.log" 2>&1 \
  || fail "publishing again failed: $(cat "$work/publish.log")"
[ "$(cat "$manifest")" = "$first" ] || fail "publishing again gave another manifest"
served >"$work/after.json" || fail "the demo service serves no manifest after publishing"
report

python3 - "$work/before.json" "$work/after.json" >"$work/check.env" 2>"$work/check.err" <<'PY' \
  || fail "the served manifest: $(tail -n 1 "$work/check.err")"
import json, sys
before, after = (json.load(open(p, encoding="utf-8")) for p in sys.argv[1:])
linux = after["platforms"]["linux-x86_64"]
assert linux["url"].endswith("/file/zuno-update/lumo-im_3.2.0_amd64.deb"), linux
assert isinstance(linux.get("signature"), str), "linux-x86_64 has no signature"
assert after["version"] == before["version"], "version changed"
for key in ("url", "signature", "notes"):
    assert after.get(key) == before.get(key), key + " changed"
assert after["platforms"]["windows-x86_64"] == before["platforms"]["windows-x86_64"], "windows-x86_64 changed"
print("url=" + linux["url"])
print("signature=" + linux["signature"])
PY
report
url=$(sed -n 's/^url=//p' "$work/check.env")
signature=$(sed -n 's/^signature=//p' "$work/check.env")

curl -fsS -o "$work/downloaded.deb" "$url" || fail "GET $url failed"
cmp -s "$work/downloaded.deb" "$deb" || fail "$url does not serve the package's bytes"
# Ed25519 raw public key in SubjectPublicKeyInfo form, for openssl.
{ printf '\x30\x2a\x30\x05\x06\x03\x2b\x65\x70\x03\x21\x00'; base64 -d "$data/keys/update-signing.pub"; } >"$work/pub.der"
base64 -d <<<"$signature" >"$work/signature.bin" || fail "the signature is not base64: $signature"
openssl pkeyutl -verify -pubin -keyform DER -inkey "$work/pub.der" -rawin -in "$deb" -sigfile "$work/signature.bin" \
  >"$work/verify.log" 2>&1 || fail "the signature does not verify with the service's key: $(cat "$work/verify.log")"
report
echo "package test passed"
