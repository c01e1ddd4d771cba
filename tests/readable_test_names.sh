#!/bin/sh
# readable_test_names.sh BINARY...: fails when a GoogleTest binary lists a parameterised test by a
# bare index (".../3") or shows its parameter as a dump of bytes ("56-byte object <50-AA ...>").
status=0
for binary in "$@"; do
    listing=$("$binary" --gtest_list_tests) || { echo "$binary: cannot list its tests"; status=1; continue; }
    bad=$(printf '%s\n' "$listing" | grep -E -e '-byte object <' -e '^  [^ #]*/[0-9]+( |$)')
    if [ -n "$bad" ]; then
        echo "$binary:"
        printf '%s\n' "$bad"
        status=1
    fi
done
exit $status
