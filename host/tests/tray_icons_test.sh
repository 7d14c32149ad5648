#!/usr/bin/env bash
# The committed tray images show what ui/tools/make-tray-icons.py draws from the logo today (pixels
# compared, so another zlib may compress them differently), and the fixture UI carries the same files.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$root/ui/tools/make-tray-icons.py" "$work" || { echo "FAIL: the generator did not run"; exit 1; }
python3 - "$work" "$root/ui/public/assets/tray" "$root/host/tests/fixtures/ui/assets/tray" <<'PY'
import struct, sys, zlib

def pixels(path):
    data = open(path, 'rb').read()
    pos, header, idat = 8, b'', b''
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        header = body if kind == b'IHDR' else header
        idat += body if kind == b'IDAT' else b''
        pos += 12 + length
    return header, zlib.decompress(idat)

generated, *committed = sys.argv[1:]
failed = False
for name in ('tray.png', 'tray-marked.png'):
    for folder in committed:
        if pixels(f'{folder}/{name}') != pixels(f'{generated}/{name}'):
            print(f'FAIL: {folder}/{name} differs from the generator\'s output')
            failed = True
sys.exit(1 if failed else print('tray icons match their generator'))
PY
