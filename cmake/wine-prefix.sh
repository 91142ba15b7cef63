#!/bin/sh
# Makes BUILD/wine/prefix afresh, with its own HOME, and links its drive D: to BUILD/wine/device,
# the device root of the Windows tests. No display is needed. The prefix carries the DejaVu faces
# the simulated device draws its text with, and names them for the faces a face-less font asks for,
# so both platforms draw the plug-in's texts from the same font files.
set -eu
build=$1
export WINEPREFIX="$build/wine/prefix" HOME="$build/wine/home" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
rm -rf "$build/wine"
mkdir -p "$HOME" "$build/wine/device"
wineboot --init >/dev/null 2>&1
wineserver --wait
ln -s "$build/wine/device" "$WINEPREFIX/dosdevices/d:"
fonts=/usr/share/fonts/truetype/dejavu
for face in DejaVuSansMono DejaVuSansMono-Bold DejaVuSans DejaVuSans-Bold; do
  if [ ! -f "$fonts/$face.ttf" ]; then
    echo "wine-prefix.sh: $fonts/$face.ttf is missing (Debian package fonts-dejavu-core)" >&2
    exit 1
  fi
  cp "$fonts/$face.ttf" "$WINEPREFIX/drive_c/windows/Fonts/"
done
wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'Courier New' /d 'DejaVu Sans Mono' /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'Arial' /d 'DejaVu Sans' /f >/dev/null 2>&1
wineserver --wait
echo "wine prefix ready: $(wine --version)"
