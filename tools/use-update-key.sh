#!/usr/bin/env bash
# Gives the service in DATA the build's update-signing pair (KEYDIR, from make-update-key.sh), so the
# client of this build accepts the packages it signs. A data directory that held another key gets this
# one, and the manifest is signed again for every package present.
set -euo pipefail
keys=${1:?usage: use-update-key.sh KEYDIR SIGNER DATA}
signer=${2:?usage: use-update-key.sh KEYDIR SIGNER DATA}
data=${3:?usage: use-update-key.sh KEYDIR SIGNER DATA}
if [ ! -s "$keys/update-signing.key" ]; then
  echo "No update-signing pair in $keys (the build was given LUMO_UPDATE_PUBLIC_KEY): the client refuses packages the service signs with another key."
  exit 0
fi
cmp -s "$keys/update-signing.key" "$data/keys/update-signing.key" && exit 0
mkdir -p "$data/keys"
install -m 600 "$keys/update-signing.key" "$data/keys/update-signing.key"
install -m 644 "$keys/update-signing.pub" "$data/keys/update-signing.pub"
[ -f "$data/update/update.json" ] || exit 0
for package in "$data"/objects/zuno-update/*; do
  [ -f "$package" ] && "$signer" "$data/keys/update-signing.key" "$package" "$data/update/update.json" >/dev/null
done
exit 0
