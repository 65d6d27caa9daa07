#!/bin/sh
# Runs a command where Wine's own fonts (Debian's fonts-wine, Tahoma among
# them) are not there: an empty file system is mounted over their folder in
# a mount namespace of the command's own (unshare; inside a user namespace
# where not root). A prefix used only this way has no Tahoma at all, as on a
# machine without fonts-wine. Exits 77 (skipped) where no such namespace can
# be had.
set -u
fonts=/usr/share/wine/fonts
[ -d "$fonts" ] || exec "$@"
if [ "$(id -u)" -eq 0 ]; then namespace="-m"; else namespace="-r -m"; fi
hide='mount -t tmpfs -o size=64k,mode=755 tmpfs "$0" && exec "$@"'
# shellcheck disable=SC2086
if ! unshare $namespace sh -c "$hide" "$fonts" true 2>/dev/null; then
    echo "no mount namespace can be had here (unshare): Wine's fonts can't be hidden"
    exit 77
fi
# shellcheck disable=SC2086
exec unshare $namespace sh -c "$hide" "$fonts" "$@"
