#!/bin/sh
# Makes Vintorel's Windows downloads from a built Vintorel.exe:
#   OUT/Vintorel-VERSION-win32.zip  the portable folder Vintorel-VERSION/
#   OUT/Vintorel-VERSION-setup.exe  the per-user installer (NSIS)
# usage: package.sh SOURCE_DIR VINTOREL_EXE OUT VERSION [TRIPLE]
# TRIPLE is the MinGW-w64 that built it: i686-w64-mingw32 (the program we
# ship) or x86_64-w64-mingw32 (the build the tests use where no 32-bit
# program can run; its installer is a 64-bit one to match).
set -eu
[ $# -eq 4 ] || [ $# -eq 5 ] ||
    { echo "usage: $0 SOURCE_DIR VINTOREL_EXE OUT VERSION [TRIPLE]" >&2; exit 2; }
src=$1 exe=$2 out=$3 version=$4 triple=${5:-i686-w64-mingw32}
res=$src/res/windows
case $triple in
i686-*) nsis_target=x86-unicode ;;
x86_64-*) nsis_target=amd64-unicode ;;
*) echo "unknown MinGW-w64: $triple" >&2; exit 2 ;;
esac
name=Vintorel-$version
stage=$out/$name

for tool in $triple-strip $triple-objdump makensis zip; do
    command -v $tool >/dev/null || {
        echo "$tool is missing: make package-windows installs it" >&2; exit 1; }
done

rm -rf "$stage" "$out/$name-win32.zip" "$out/$name-setup.exe"
mkdir -p "$stage"
$triple-strip -o "$stage/Vintorel.exe" "$exe"

# The program must start on a bare Windows: it may import only DLLs that
# every Windows has (the C and C++ runtimes are linked in).
dlls=$($triple-objdump -p "$stage/Vintorel.exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
foreign=$(printf '%s\n' "$dlls" |
    grep -viE '^(kernel32|user32|gdi32|shell32|comctl32|comdlg32|ole32|oleaut32|advapi32|msvcrt|shlwapi|uxtheme|version|ws2_32|bcrypt|ntdll)\.dll$' || true)
if [ -n "$foreign" ]; then
    echo "Vintorel.exe needs DLLs that Windows lacks:" $foreign >&2
    exit 1
fi
echo "Vintorel.exe imports only system DLLs:" $dlls

# Windows' Notepad before 2018 shows a text with bare LF as one line.
crlf() { sed 's/\r*$/\r/'; }
sed "s/@VERSION@/$version/g" "$res/README.txt" | crlf > "$stage/README.txt"
# The licence from the package's machine-readable copyright file: the
# copyright line of "Files: *", then the text of the stand-alone licence
# paragraph (" ." stands for an empty line there).
awk '
    /^$/ { start = 1; files = 0; text = 0; next }
    start && /^Files: \*$/ { files = 1 }
    files && /^Copyright: / { sub(/^Copyright: /, ""); copyright = $0 }
    text { sub(/^ /, ""); if ($0 == ".") $0 = ""; body = body $0 "\n" }
    start && /^License: / { text = 1 }
    { start = 0 }
    END {
        if (copyright == "" || body == "") exit 1
        printf "Copyright (c) %s\n\n%s", copyright, body
    }' "$src/res/copyright" >"$stage/LICENSE.lf" ||
    { echo "no licence text found in $src/res/copyright" >&2; exit 1; }
crlf <"$stage/LICENSE.lf" >"$stage/LICENSE.txt"
rm "$stage/LICENSE.lf"

# The portable folder starts with the window's designed values, so its first
# start finds a "Setting.dat" and shows no "Can't load" box. They are read
# from the form's design, where the window takes them from (C escapes undone).
design=$src/src/commands/form_design.h
game=$(sed -n 's/^inline constexpr std::string_view DefaultGamePath = "\(.*\)";$/\1/p' "$design" |
    sed 's/\\\\/\\/g')
interval=$(sed -n 's/^inline constexpr std::int32_t DefaultInterval = \([0-9]*\);$/\1/p' "$design")
[ -n "$game" ] && [ -n "$interval" ] ||
    { echo "no designed game path or interval found in $design" >&2; exit 1; }
printf '%s\r\n%s\r\n' "$game" "$interval" >"$stage/Setting.dat"

(cd "$out" && zip -q -X -r -9 "$name-win32.zip" "$name")

makensis -V2 -INPUTCHARSET UTF8 \
    "-DVERSION=$version" "-DTARGET=$nsis_target" "-DEXE=$stage/Vintorel.exe" "-DDOCS=$stage" \
    "-DICON=$src/src/win32/vintorel.ico" "-DOUTFILE=$out/$name-setup.exe" \
    "$res/vintorel.nsi" >"$out/makensis.log" 2>&1 ||
    { cat "$out/makensis.log" >&2; echo "makensis failed" >&2; exit 1; }

size() { wc -c <"$1" | awk '{ printf "%d bytes (%.2f MB)", $1, $1 / 1048576 }'; }
echo "Vintorel.exe, stripped: $(size "$stage/Vintorel.exe")"
[ "$(wc -c <"$stage/Vintorel.exe")" -le 2097152 ] ||
    echo "note: Vintorel.exe is over 2 MB; see what grew ($triple-nm --size-sort)"
echo "$out/$name-win32.zip: $(size "$out/$name-win32.zip")"
echo "$out/$name-setup.exe: $(size "$out/$name-setup.exe")"
