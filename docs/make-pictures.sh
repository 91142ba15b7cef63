#!/usr/bin/env bash
# Makes the README's pictures from the bundled example: the contact sheet, one enlarged cell, a
# screenshot of the replay report, taken with headless Chromium, and one of the studio's page
# (docs/studio-picture.py). Run after ./dev build.
set -euo pipefail
cd "$(dirname "$0")/.."
ZENDREL=${ZENDREL:-build/bin/zendrel}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$ZENDREL" preview --layout examples/layout.xml --out docs/contact-sheet.png
"$ZENDREL" render examples/layout.xml --percent 37 --source external --selected --scale 3 --out docs/render.png
"$ZENDREL" simulate --layout examples/layout.xml --trace examples/battery-log.csv --out "$out/replay" >/dev/null
flags=(--headless --disable-gpu --no-first-run --disable-background-networking --disable-component-update
  --disable-sync --user-data-dir="$out/profile" --window-size=1200,1560 --hide-scrollbars)
[ "$(id -u)" -eq 0 ] && flags+=(--no-sandbox)
chromium "${flags[@]}" --screenshot="$PWD/docs/report.png" "file://$out/replay/report.html" >/dev/null 2>&1
/usr/bin/python3 docs/studio-picture.py "$ZENDREL" . "$out/studio" docs/studio.png
echo "Wrote docs/contact-sheet.png, docs/render.png, docs/report.png and docs/studio.png"
