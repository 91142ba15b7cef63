#!/bin/sh
# Makes BUILD/wine/prefix afresh, with its own HOME, and links its drive D: to BUILD/wine/device,
# the device root of the Windows tests. No display is needed.
set -eu
build=$1
export WINEPREFIX="$build/wine/prefix" HOME="$build/wine/home" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
rm -rf "$build/wine"
mkdir -p "$HOME" "$build/wine/device"
wineboot --init >/dev/null 2>&1
wineserver --wait
ln -s "$build/wine/device" "$WINEPREFIX/dosdevices/d:"
echo "wine prefix ready: $(wine --version)"
