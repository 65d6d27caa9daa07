#!/bin/sh
# The Windows downloads under real Wine, in a prefix of this test's own: the
# zip's listing; the installer run silently (files, Start-menu shortcut,
# installed-programs entry); the uninstaller run silently, which must take
# the program, shortcut and entry away and leave the user's "Setting.dat"
# and the record of former names. An install over an earlier one keeps the
# user's "Setting.dat" too. Under Xvfb, the pages as a person sees them:
# the uninstaller's first page says what stays and where; the installer's
# pages show Vintorel's icon and say why a folder under Program Files can't
# be taken (installer_probe.cpp).
# The zip ships "Setting.dat" with the designed values.
# usage: installer_test.sh PACKAGE_DIR VERSION WORK_DIR SHORTCUT_PROBE_EXE PAGES_PROBE_EXE
set -u
package=$1 version=$2 work=$3 probe=$4 pages=$5
zip=$package/Vintorel-$version-win32.zip
setup=$package/Vintorel-$version-setup.exe
here=$(cd "$(dirname "$0")" && pwd)

failures=0
fail() { printf 'FAIL: %s\n' "$*"; failures=$((failures + 1)); }
# Polls CONDITION (a shell command) every 0.2 s for at most SECONDS.
wait_for() {
    seconds=$1; shift
    tries=$((seconds * 5))
    while ! eval "$@"; do
        tries=$((tries - 1))
        [ $tries -gt 0 ] || return 1
        sleep 0.2
    done
}

for f in "$zip" "$setup"; do
    [ -f "$f" ] || { echo "$f is missing: make package-windows builds it"; exit 1; }
done

# The zip: one folder, the program, its two texts with Windows line ends and
# a "Setting.dat" of the designed values, so its first start shows no box.
listing=$(unzip -Z1 "$zip" | sort | tr '\n' ' ')
expected="Vintorel-$version/ Vintorel-$version/LICENSE.txt Vintorel-$version/README.txt Vintorel-$version/Setting.dat Vintorel-$version/Vintorel.exe "
[ "$listing" = "$expected" ] || fail "the zip holds: $listing"
[ "$(unzip -p "$zip" "Vintorel-$version/Setting.dat" | od -An -c | tr -s ' \n' ' ')" = \
    "$(printf 'c:\\mugen\\mugen.exe\r\n90\r\n' | od -An -c | tr -s ' \n' ' ')" ] ||
    fail "the zip's Setting.dat is not the designed values"
for text in README.txt LICENSE.txt; do
    unzip -p "$zip" "Vintorel-$version/$text" | grep -qv "$(printf '\r')\$" &&
        fail "$text has a line without CRLF"
done
unzip -p "$zip" "Vintorel-$version/README.txt" | grep -q 'More info' ||
    fail "README.txt does not say how to pass SmartScreen"

# A home of its own too: Wine's menu builder would otherwise write desktop
# entries for the shortcut into the real user's menu.
rm -rf "$work"
mkdir -p "$work/home"
export HOME="$work/home" XDG_DATA_HOME="$work/home/share" XDG_CONFIG_HOME="$work/home/config"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=;mshtml="
unset DISPLAY WAYLAND_DISPLAY
cleanup() { sh "$here/prefix.sh" cleanup; rm -rf "$work"; }
trap cleanup EXIT
sh "$here/prefix.sh" setup || exit 1

winpath() { wine winepath -u "$1" 2>/dev/null; }
profile='C:\users\'"$(id -un)"
start_menu_windows="$profile"'\AppData\Roaming\Microsoft\Windows\Start Menu\Programs'
local_appdata=$(winpath "$profile"'\AppData\Local')
start_menu=$(winpath "$start_menu_windows")
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vintorel'
dir="$local_appdata/Programs/Vintorel"

# Silent install: the installer runs to its end before wine returns.
timeout 120 wine "$setup" /S; status=$?
[ $status -eq 0 ] || fail "the silent install exited with $status"
for f in Vintorel.exe README.txt LICENSE.txt Uninstall.exe; do
    [ -f "$dir/$f" ] || fail "$f is not in $dir"
done
[ -f "$start_menu/Vintorel.lnk" ] || fail "no Vintorel.lnk in $start_menu"
entry=$(timeout 60 wine reg query "$key" | tr -d '\r')
printf '%s\n' "$entry"
for value in 'DisplayName +REG_SZ +Vintorel$' "DisplayVersion +REG_SZ +$version\$" \
    'Publisher +REG_SZ +.' 'DisplayIcon +REG_SZ +"C:\\.*\\Vintorel.exe",0$' \
    'UninstallString +REG_SZ +"C:\\.*\\Programs\\Vintorel\\Uninstall.exe"$' \
    'QuietUninstallString +REG_SZ +"C:\\.*\\Uninstall.exe" /S$' \
    'InstallLocation +REG_SZ +C:\\users\\.*\\AppData\\Local\\Programs\\Vintorel$' \
    'EstimatedSize +REG_DWORD +0x[1-9a-f]' 'NoModify +REG_DWORD +0x1$' 'NoRepair +REG_DWORD +0x1$'; do
    printf '%s\n' "$entry" | grep -Eq "^ +$value" || fail "no value like '$value' in $key"
done

# The shortcut starts the program in its own folder, where "Setting.dat" is.
install_location=$(printf '%s\n' "$entry" | sed -n 's/^ *InstallLocation *REG_SZ *//p')
shortcut=$(timeout 60 wine "$probe" "$start_menu_windows\\Vintorel.lnk" | tr -d '\r')
printf '%s\n' "$shortcut"
printf '%s\n' "$shortcut" | grep -qxF "workdir=$install_location" ||
    fail "the shortcut does not start the program in $install_location"
printf '%s\n' "$shortcut" | grep -qxF "target=$install_location\\Vintorel.exe" ||
    fail "the shortcut does not start $install_location\\Vintorel.exe"

# What the user leaves: settings beside the program, the record of names.
settings=$(printf 'c:\\mugen\\mugen.exe\r\n90\r\n')
printf '%s' "$settings" >"$dir/Setting.dat"
mkdir -p "$local_appdata/Vintorel"
echo record >"$local_appdata/Vintorel/journal"

# An update: the same installer again, over the install and its settings.
timeout 120 wine "$setup" /S; status=$?
[ $status -eq 0 ] || fail "the second silent install exited with $status"
[ "$(cat "$dir/Setting.dat")" = "$settings" ] || fail "installing again changed Setting.dat"

# The uninstaller's first page, then "Cancel": nothing goes. A Wine server
# started without a display would show the pages nowhere: it ends first.
timeout 60 wineserver -w
xvfb-run -a timeout 120 wine "$pages" uninstall "$install_location\\Uninstall.exe" ||
    fail "the uninstaller's page (above)"
timeout 60 wineserver -w
[ -f "$dir/Vintorel.exe" ] || fail "a cancelled uninstall removed Vintorel.exe"

# Silent uninstall: Uninstall.exe copies itself to a temporary folder, runs
# from there and returns at once; the files go a moment later.
timeout 60 wine "$dir/Uninstall.exe" /S; status=$?
[ $status -eq 0 ] || fail "the silent uninstall exited with $status"
gone() { [ ! -e "$dir/Vintorel.exe" ] && [ ! -e "$dir/Uninstall.exe" ] && [ ! -e "$start_menu/Vintorel.lnk" ] &&
    ! timeout 30 wine reg query "$key" >/dev/null 2>&1; }
wait_for 60 gone || fail "60 s after the uninstall, the program, its shortcut or its entry are still there"
timeout 60 wineserver -w
for f in README.txt LICENSE.txt; do
    [ ! -e "$dir/$f" ] || fail "the uninstall left $f"
done
[ -f "$dir/Setting.dat" ] || fail "the uninstall removed Setting.dat"
[ "$(cat "$local_appdata/Vintorel/journal" 2>/dev/null)" = record ] ||
    fail "the uninstall touched %LOCALAPPDATA%\\Vintorel"

# Installed anew through its pages (the server has ended above).
xvfb-run -a timeout 180 wine "$pages" install "$(wine winepath -w "$setup" 2>/dev/null | tr -d '\r')" ||
    fail "the installer's pages (above)"
timeout 60 wineserver -w
[ -f "$dir/Vintorel.exe" ] || fail "the install through the pages left no $dir/Vintorel.exe"

if [ $failures -eq 0 ]; then echo "installer test passed"; else echo "$failures failed"; exit 1; fi
