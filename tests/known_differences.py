#!/usr/bin/env python3
"""The platforms page's list of known differences is the tests' markers.

Reads every KNOWN_DIFFERENCE(Platform, "reason") in tests/ (adjacent string literals joined) and
checks that docs/platforms.md's list of known differences holds exactly those, as
"- Platform: reason (file)". With --write it rewrites the list in place.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
PAGE = ROOT / "docs" / "platforms.md"
BEGIN = "<!-- known differences: made from the tests' markers by tests/known_differences.py -->"
END = "<!-- end of known differences -->"
MARKER = re.compile(r'KNOWN_DIFFERENCE\(\s*(\w+)\s*,\s*((?:"(?:[^"\\]|\\.)*"\s*)+)\)')
LITERAL = re.compile(r'"((?:[^"\\]|\\.)*)"')
NAMES = {"Win32": "Win32", "Device": "simulated device"}


def markers():
    found = []
    for path in sorted((ROOT / "tests").rglob("*.cpp")):
        for platform, literals in MARKER.findall(path.read_text(encoding="utf-8")):
            reason = "".join(LITERAL.findall(literals)).replace("\\\\", "\\")
            found.append(f"- {NAMES.get(platform, platform)}: {reason} (`{path.relative_to(ROOT)}`)")
    return found


def main():
    text = PAGE.read_text(encoding="utf-8")
    if BEGIN not in text or END not in text:
        sys.exit(f"{PAGE}: the known-differences list ({BEGIN}) is missing")
    head, rest = text.split(BEGIN, 1)
    listed, tail = rest.split(END, 1)
    wanted = "\n" + "\n".join(markers()) + "\n"
    if "--write" in sys.argv[1:]:
        PAGE.write_text(head + BEGIN + wanted + END + tail, encoding="utf-8")
        return
    if listed != wanted:
        sys.exit(f"{PAGE}: the known differences do not match the tests' markers; the markers say:{wanted}"
                 "run python3 tests/known_differences.py --write")
    print(f"{PAGE.name}: {len(markers())} known differences, as the tests mark them")


if __name__ == "__main__":
    main()
