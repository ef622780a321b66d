#!/usr/bin/env bash
# Every Linux program links no toolkit of GTK's: neither GTK, GDK nor the libraries only they
# bring (Pango, cairo, GLib), as ldd lists what the dynamic loader maps for each.
# Usage: no_toolkit_test.sh PROGRAM...
set -u
failed=0
for program in "$@"; do
    found=$(ldd "$program" | grep -Eo 'lib(gtk|gdk|pango|cairo|glib|gobject|gio)[^ ]*' | sort -u)
    if [ -n "$found" ]; then
        echo "FAIL $(basename "$program") links $(echo $found)"
        failed=1
    else
        echo "ok   $(basename "$program")"
    fi
done
exit "$failed"
