#!/bin/sh
# The Wine prefix that the tests running real Wine share (WINEPREFIX): made
# fresh once per test run ("setup"), its server ended and the folder removed
# at the end ("cleanup"). "setup DPI" gives the prefix that screen density
# (the desktop's LogPixels).
set -u
: "${WINEPREFIX:?WINEPREFIX must name the test prefix}"

now_ms() { echo $(($(date +%s%N) / 1000000)); }

case "${1:-}" in
setup)
    if ! command -v wine >/dev/null || ! command -v wineserver >/dev/null; then
        echo "Wine is not installed: the Wine tests need Debian's \"wine\" (make test installs it)"
        exit 1
    fi
    [ -d "$WINEPREFIX" ] && wineserver -k 2>/dev/null
    rm -rf "$WINEPREFIX"
    start=$(now_ms)
    # No display and no Mono or Gecko installer: nothing may wait for a click.
    env -u DISPLAY -u WAYLAND_DISPLAY WINEDLLOVERRIDES="mscoree=;mshtml=" WINEDEBUG=-all \
        wine wineboot --init
    status=$?
    # Wine hides names that begin with "." unless told; Windows doesn't.
    [ "$status" -eq 0 ] && env -u DISPLAY -u WAYLAND_DISPLAY WINEDEBUG=-all \
        wine reg add 'HKCU\Software\Wine' /v ShowDotFiles /t REG_SZ /d Y /f >/dev/null 2>&1
    booted=$(now_ms)
    wineserver -w
    ended=$(now_ms)
    echo "first start in a new prefix: $((booted - start)) ms;" \
        "its server ended after $((ended - start)) ms ($WINEPREFIX)"
    if [ "$status" -ne 0 ] || [ ! -f "$WINEPREFIX/system.reg" ]; then
        echo "Wine could not make the prefix (status $status)"
        exit 1
    fi
    if [ -n "${2:-}" ]; then
        env -u DISPLAY -u WAYLAND_DISPLAY WINEDEBUG=-all \
            wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$2" /f ||
            exit 1
        wineserver -w
    fi
    ;;
cleanup)
    [ -d "$WINEPREFIX" ] && wineserver -k 2>/dev/null
    rm -rf "$WINEPREFIX"
    ;;
*)
    echo "usage: $0 setup [DPI]|cleanup" >&2
    exit 2
    ;;
esac
