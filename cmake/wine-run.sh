#!/bin/sh
# Runs a Windows program under Wine in BUILD's own prefix (see wine-prefix.sh), headless.
set -eu
build=$1
shift
export WINEPREFIX="$build/wine/prefix" HOME="$build/wine/home" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
exec wine "$@"
