#!/usr/bin/env bash
# Offers a built client package as the demo service's Linux update: copies it into the update bucket,
# points the manifest's "linux-x86_64" platform at it and signs it with the service's update key.
# Usage: publish-demo-update.sh BIN DATA DEB   (BIN holds lumo-sign-update, DATA is lumo-server's --data)
set -euo pipefail
bin=${1:?usage: publish-demo-update.sh BIN DATA DEB}
data=${2:?usage: publish-demo-update.sh BIN DATA DEB}
deb=${3:?usage: publish-demo-update.sh BIN DATA DEB}
manifest=$data/update/update.json
key=$data/keys/update-signing.key
bucket=$data/objects/zuno-update
name=$(basename "$deb")

[ -f "$deb" ] || { echo "publish-demo-update: no package at $deb" >&2; exit 1; }
[ -f "$manifest" ] || { echo "publish-demo-update: no manifest at $manifest (start lumo-server --demo first)" >&2; exit 1; }
[ -f "$key" ] || { echo "publish-demo-update: no update key at $key" >&2; exit 1; }
# The service serves only object keys of these characters.
[[ $name =~ ^[A-Za-z0-9_-][A-Za-z0-9._-]*$ && $name != *..* && ${#name} -le 128 ]] \
  || { echo "publish-demo-update: $name is not a name the service can serve" >&2; exit 1; }

# The service reads both files on every request: each is replaced whole, never seen half-written.
mkdir -p "$bucket"
cp "$deb" "$bucket/.publish-$name"
mv -f "$bucket/.publish-$name" "$bucket/$name"

next=$(mktemp "$data/update/.update.json.XXXXXX")
trap 'rm -f "$next"' EXIT
python3 - "$manifest" "$next" "/file/zuno-update/$name" <<'PY'
import json, sys
source, target, url = sys.argv[1:]
with open(source, encoding="utf-8") as f:
    manifest = json.load(f)
platforms = manifest.get("platforms")
if not isinstance(platforms, dict):
    platforms = manifest["platforms"] = {}
# The old signature belonged to the old package.
platforms["linux-x86_64"] = {"url": url}
with open(target, "w", encoding="utf-8") as f:
    json.dump(manifest, f, ensure_ascii=False, indent=2)
    f.write("\n")
PY
"$bin/lumo-sign-update" "$key" "$bucket/$name" "$next" >/dev/null
chmod 644 "$next"
mv -f "$next" "$manifest"
echo "published $name as the linux-x86_64 update in $manifest"
