#!/bin/sh
# Registers BUILD/bin/quorvane.dll with regsvr32 under Wine, reads the values back with reg query
# in the registry view of the DLL's width (VIEW: 32 or 64) and unregisters it: the class name, the
# module's path and nothing else (no ThreadingModel).
set -eu
build=$1
view=/reg:$2
run="sh $(dirname "$0")/wine-run.sh $build"
clsid='{6B1E4F2A-93C7-4D85-B20E-7A5C39D1F648}'
dll=$($run winepath -w "$build/bin/quorvane.dll" | tr -d '\r')
fail() { printf "FAILED: %s\n" "$*" >&2; exit 1; }

$run regsvr32 /s "$dll" || fail "regsvr32 $dll"
class=$($run reg query "HKCR\\CLSID\\$clsid" /ve "$view" | tr -d '\r')
printf "%s\n" "$class"
printf "%s\n" "$class" | grep -q 'REG_SZ[[:space:]]*Zendrel$' || fail "the class key's default value is not Zendrel"
server=$($run reg query "HKCR\\CLSID\\$clsid\\InprocServer32" "$view" | tr -d '\r')
printf "%s\n" "$server"
printf "%s\n" "$server" | grep -qiF "REG_SZ    $dll" || fail "InprocServer32 does not name $dll"
values=$(printf "%s\n" "$server" | grep -c 'REG_' || true)
[ "$values" -eq 1 ] || fail "InprocServer32 holds $values values, expected the default one alone"

$run regsvr32 /s /u "$dll" || fail "regsvr32 /u $dll"
if $run reg query "HKCR\\CLSID\\$clsid" "$view" >/dev/null 2>&1; then fail "the class key stays after regsvr32 /u"; fi
printf "registered, read back and unregistered: %s\n" "$dll"
