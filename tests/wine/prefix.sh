#!/bin/sh
# The Wine prefix that the tests running real Wine share (WINEPREFIX): made
# fresh once per test run ("setup"), its server ended and the folder removed
# at the end ("cleanup").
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
    # Windows hides a file by its attribute alone; Wine also hides every
    # name that begins with a dot, unless told not to.
    [ "$status" -eq 0 ] && WINEDEBUG=-all wine reg add 'HKCU\Software\Wine' /v ShowDotFiles /d Y /f >/dev/null
    status=$?
    booted=$(now_ms)
    wineserver -w
    ended=$(now_ms)
    echo "first start in a new prefix: $((booted - start)) ms;" \
        "its server ended after $((ended - start)) ms ($WINEPREFIX)"
    if [ "$status" -ne 0 ] || [ ! -f "$WINEPREFIX/system.reg" ]; then
        echo "Wine could not make the prefix (status $status)"
        exit 1
    fi
    ;;
cleanup)
    [ -d "$WINEPREFIX" ] && wineserver -k 2>/dev/null
    rm -rf "$WINEPREFIX"
    ;;
*)
    echo "usage: $0 setup|cleanup" >&2
    exit 2
    ;;
esac
