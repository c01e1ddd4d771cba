#!/bin/sh
# set_maintainer.sh NAME [DEBIAN_DIR]: make deb's MAINTAINER. Checks that NAME is a maintainer as
# Debian writes one, "Name <address>" (one line, a name without angle brackets, one blank, an
# address with an @ in angle brackets), and fails with a message otherwise. With DEBIAN_DIR, writes
# NAME, byte for byte as given, into DEBIAN_DIR/control's Maintainer field and into the signature
# line (" -- Name <address>  date") of the latest entry of DEBIAN_DIR/changelog. The name is never
# part of a pattern or a replacement text, so "&", "\" and "/" stay what they are.
set -eu
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: $0 'Name <address>' [DEBIAN_DIR]" >&2
    exit 2
fi
export ADDRMODES_MAINTAINER="$1"

# Bytes, whatever the locale: a name in Cyrillic or any other UTF-8 passes as it is.
if ! LC_ALL=C awk 'BEGIN {
    name = "[^<>[:cntrl:][:space:]]([^<>[:cntrl:]]*[^<>[:cntrl:][:space:]])?"
    address = "[^<>@[:cntrl:][:space:]]+@[^<>@[:cntrl:][:space:]]+"
    exit !(ENVIRON["ADDRMODES_MAINTAINER"] ~ ("^" name " <" address ">$"))
}'; then
    printf 'MAINTAINER must be "Name <address>" on one line, as in\n' >&2
    printf '  make deb MAINTAINER="Ada Lovelace <ada@example.org>"\n' >&2
    printf 'not: %s\n' "$1" >&2
    exit 2
fi
[ $# -eq 2 ] || exit 0

cd "$2"
LC_ALL=C awk '/^Maintainer:/ { print "Maintainer: " ENVIRON["ADDRMODES_MAINTAINER"]; next } { print }' \
    control >control.new
# The signature line keeps its date: everything from the two blanks after the old address on.
LC_ALL=C awk '!done && /^ -- / {
    print " -- " ENVIRON["ADDRMODES_MAINTAINER"] substr($0, index($0, ">  ") + 1)
    done = 1
    next
} { print }' changelog >changelog.new
mv control.new control
mv changelog.new changelog
