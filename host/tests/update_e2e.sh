#!/usr/bin/env bash
# The real host and UI against a real lumo-server holding this build's update-signing pair, under Xvfb
# in a private D-Bus session:
#   offer:    the check the tray starts offers "发现新版本 3.3.0" from the served manifest
#   download: 立即更新 shows progress to 100 %; the package lands in ~/Downloads/zuno-updates/ and the
#             desktop's handler for Debian packages (a test .desktop entry) is asked to open it
#   refusal:  a manifest offering 3.3.1 whose package bytes were changed after signing: the page shows
#             "下载更新失败：更新包签名校验失败…", no file is left and nothing is opened
#   cancel:   3.3.2 from a slow source: 取消下载 mid-way shows "已取消更新下载" and leaves no .part file
set -uo pipefail
usage="usage: update_e2e.sh <lumo-im> <lumo-server> <lumo-sign-update> <update-key-dir>"
host=${1:?$usage}
server=${2:?$usage}
sign=${3:?$usage}
keys=${4:?$usage}
here=$(cd "$(dirname "$0")" && pwd)

if [ -z "${UPDATE_E2E_IN_XVFB:-}" ]; then
  UPDATE_E2E_IN_XVFB=1 exec timeout 170 dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi

work=$(mktemp -d)
server_pid=
host_pid=
slow_pid=
cleanup() {
  [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  [ -n "$slow_pid" ] && kill "$slow_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config"
mkdir -p "$HOME" "$XDG_DATA_HOME/applications" "$XDG_CONFIG_HOME"
trace="$work/trace.log"
opened="$work/opened.log"
. "$here/desktop/checks.sh"
show_logs() {
  echo "--- trace"; cat "$trace" 2>/dev/null
  echo "--- host stderr"; tail -n 40 "$work/host.log" 2>/dev/null
  echo "--- server log"; tail -n 20 "$work/server.log" 2>/dev/null
}
payload() { grep -m1 " page-event $1 " "$trace" | sed "s/.* page-event $1 //"; }

# The desktop's handler for Debian packages records what it is asked to open.
cat >"$work/opener.sh" <<SH
#!/bin/sh
printf '%s\n' "\$1" >>"$opened"
SH
chmod +x "$work/opener.sh"
cat >"$XDG_DATA_HOME/applications/lumo-test-opener.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Package opener (test)
Exec=$work/opener.sh %f
MimeType=application/vnd.debian.binary-package;
NoDisplay=true
DESKTOP
printf '[Default Applications]\napplication/vnd.debian.binary-package=lumo-test-opener.desktop\n' \
  >"$XDG_CONFIG_HOME/mimeapps.list"
printf 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n' >"$XDG_CONFIG_HOME/user-dirs.dirs"

# A small real package, a few megabytes so the dialog has progress to show.
mkdir -p "$work/pkg/DEBIAN" "$work/pkg/usr/share/lumo-im-test"
printf 'Package: lumo-im-test\nVersion: 3.3.0\nArchitecture: amd64\nMaintainer: Lumo <dev@lumo.invalid>\nDescription: update test\n' \
  >"$work/pkg/DEBIAN/control"
head -c 4000000 /dev/urandom >"$work/pkg/usr/share/lumo-im-test/payload"
dpkg-deb -Znone --build "$work/pkg" "$work/package.deb" >/dev/null || fail "dpkg-deb could not build the test package"
report

# The service signs with this build's pair.
data="$work/server"
mkdir -p "$data/keys"
install -m 600 "$keys/update-signing.key" "$data/keys/update-signing.key"
install -m 644 "$keys/update-signing.pub" "$data/keys/update-signing.pub"
start_service "$server" "$data" --demo
report

# publish VERSION NAME [BASE]: the package under NAME in the manifest for this platform, signed; BASE
# serves it instead of the service. The manifest is signed aside and then moved into place, so no check
# ever reads it unsigned.
publish() {
  mkdir -p "$data/objects/zuno-update" "$data/update"
  cp "$work/package.deb" "$data/objects/zuno-update/$2"
  python3 - "$work/next.json" "$1" "$2" "${3:-/file/zuno-update}" <<'PY'
import json, sys
path, version, name, base = sys.argv[1:]
url = base + "/" + name
json.dump({"version": "v" + version, "notes": "测试版本 " + version + "\n第二行", "url": url,
           "platforms": {"linux-x86_64": {"url": url}}}, open(path, "w"))
PY
  "$sign" "$data/keys/update-signing.key" "$data/objects/zuno-update/$2" "$work/next.json" >/dev/null &&
    mv "$work/next.json" "$data/update/update.json"
}
publish 3.3.0 lumo-im-test_3.3.0_amd64.deb || fail "could not publish 3.3.0"
report

LUMO_API_BASE="http://127.0.0.1:$port" LUMO_HOST_TEST_SCRIPT="$here/e2e/drive-update.js" LUMO_HOST_TRACE="$trace" \
  "$host" >"$work/host.log" 2>&1 &
host_pid=$!

folder="$HOME/Downloads/zuno-updates"
saved="$folder/lumo-im-test_3.3.0_amd64.deb"
wait_for 60 traced ' page-event e2e-offered ' || traced ' page-event e2e-failed ' || fail "no update was offered"
report
payload e2e-offered | grep -q '当前版本 3.2.0' || fail "the offer does not name the current version: $(payload e2e-offered)"
wait_for 90 traced ' page-event e2e-downloaded ' || traced ' page-event e2e-failed ' || fail "the download never ended"
report
downloaded=$(payload e2e-downloaded)
echo "download: $downloaded"
python3 - "$downloaded" <<'PY' || fail "the download dialog did not end as expected: $downloaded"
import json, sys
d = json.loads(sys.argv[1])
assert d["message"] == "更新包已下载，安装程序已打开", d["message"]
assert "100%" in d["percents"], "never showed 100%"
assert not d["dialogOpen"], "the dialog stayed open"
PY
wait_for 20 test -s "$opened" || fail "the package handler was not started"
report
[ "$(cat "$opened")" = "$saved" ] || fail "the handler was asked to open '$(cat "$opened")', expected '$saved'"
cmp -s "$saved" "$work/package.deb" || fail "the saved package differs from the published one"
traced " update-opened $saved\$" || fail "no update-opened trace line for $saved"
[ -e "$saved.part" ] && fail "a .part file was left beside the package"
report

# 3.3.1: signed, then its served bytes change.
publish 3.3.1 lumo-im-test_3.3.1_amd64.deb || fail "could not publish 3.3.1"
printf 'tampered' | dd of="$data/objects/zuno-update/lumo-im-test_3.3.1_amd64.deb" bs=1 seek=2000000 conv=notrunc 2>/dev/null
wait_for 90 traced ' page-event e2e-refused ' || traced ' page-event e2e-failed ' || fail "the tampered download never ended"
report
refused=$(payload e2e-refused)
echo "tampered: $refused"
python3 - "$refused" <<'PY' || fail "the tampered package was not refused as expected: $refused"
import json, sys
d = json.loads(sys.argv[1])
assert d["message"] == "下载更新失败：更新包签名校验失败：签名与更新包不符", d["message"]
assert not d["dialogOpen"], "the dialog stayed open"
PY
ls "$folder" | grep -q '3.3.1' && fail "the tampered package left a file: $(ls "$folder")"
[ "$(wc -l <"$opened")" -eq 1 ] || fail "the handler was started again: $(cat "$opened")"
report

# 3.3.2 from a source that sends 16 KiB every 100 ms, so the cancel lands mid-way.
slow_port=$(free_port)
python3 - "$slow_port" "$work/package.deb" >"$work/slow.log" 2>&1 <<'PY' &
import http.server, sys, time
body = open(sys.argv[2], "rb").read()
class Slow(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try:
            for at in range(0, len(body), 16384):
                self.wfile.write(body[at:at + 16384])
                self.wfile.flush()
                time.sleep(0.1)
        except (BrokenPipeError, ConnectionResetError):
            pass
http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1])), Slow).serve_forever()
PY
slow_pid=$!
wait_for 30 bash -c "exec 3<>/dev/tcp/127.0.0.1/$slow_port" 2>/dev/null || fail "the slow source did not listen"
publish 3.3.2 lumo-im-test_3.3.2_amd64.deb "http://127.0.0.1:$slow_port" || fail "could not publish 3.3.2"
wait_for 120 traced ' page-event e2e-cancelled ' || traced ' page-event e2e-failed ' || fail "the cancelled download never ended"
report
cancelled=$(payload e2e-cancelled)
echo "cancelled: $cancelled"
python3 - "$cancelled" <<'PY' || fail "the cancel did not end as expected: $cancelled"
import json, sys
d = json.loads(sys.argv[1])
assert d["status"] == "正在取消下载...", d["status"]
assert d["message"] == "已取消更新下载", d["message"]
assert not d["dialogOpen"], "the dialog stayed open"
PY
ls "$folder" | grep -q '3.3.2' && fail "the cancelled download left a file: $(ls "$folder")"
[ "$(wc -l <"$opened")" -eq 1 ] || fail "the handler was started for a cancelled download: $(cat "$opened")"

wait_for 20 bash -c "! kill -0 $host_pid 2>/dev/null" || fail "the host did not end after process|exit"
wait "$host_pid"
code=$?
host_pid=
[ "$code" -eq 0 ] || fail "host exit code $code, expected 0"
traced ' page-event e2e-failed ' && fail "$(grep -m1 ' page-event e2e-failed ' "$trace")"
report
echo "host update end-to-end passed"
