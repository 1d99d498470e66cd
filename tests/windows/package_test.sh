#!/bin/sh
# What a Windows user gets: the zip (the programs and 说明.txt, named in
# UTF-8, the text readable by Notepad) and, when NSIS built it, the installer
# (a silent install puts the programs in the folder given, the program runs
# from there, and the uninstaller leaves nothing). Runs on the build machine,
# the programs under Wine.
#   package_test.sh ZIP [INSTALLER]
set -eu
zip="$(realpath "$1")"
installer="${2:+$(realpath "$2")}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "package_test: $*" >&2; exit 1; }

python3 - "$zip" <<'PY' || fail "the zip's entries"
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
names = {i.filename.split("/", 1)[1]: i for i in z.infolist() if not i.filename.endswith("/")}
assert "fendrill-cli.exe" in names, names
text = names.get("说明.txt")
assert text is not None and text.flag_bits & 0x800, "说明.txt, its name marked UTF-8"
body = z.read(text)
assert body.startswith(b"\xef\xbb\xbf") and b"\r\n" in body and b"\n" not in body.replace(b"\r\n", b""), \
    "UTF-8 with its mark and CRLF line ends"
assert "分割" in body.decode("utf-8-sig")
PY

cd "$work"
python3 -c "import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall('unzipped')" "$zip"
cli="$(find unzipped -name fendrill-cli.exe)"
wine "$cli" --version | grep -q "^fendrill-cli (Fendrill) " || fail "the unpacked program does not run"

[ -n "$installer" ] || exit 0
target="$work/installed"
wine "$installer" /S "/D=$(winepath -w "$target")" || fail "the silent install"
[ -f "$target/fendrill-cli.exe" ] && [ -f "$target/说明.txt" ] || fail "the installed files"
wine "$target/fendrill-cli.exe" --version | grep -q "^fendrill-cli (Fendrill) " || fail "the installed program"
wine "$target/uninstall.exe" /S || fail "the uninstaller"
# The uninstaller copies itself away and returns at once: give it a moment.
for _ in 1 2 3 4 5 6 7 8 9 10; do [ -e "$target" ] || break; sleep 1; done
[ ! -e "$target" ] || fail "the uninstaller left $(ls -A "$target")"
