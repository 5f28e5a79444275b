#!/bin/sh
# Fails when one of the given programs exports C++ symbols from its dynamic symbol table. A
# sanitizer build links the programs on the desktop backend so that they export nothing: an
# exported copy of inline library code (shared_ptr's control block, for one) would be bound by the
# web engine in place of its own, and the sanitizers' checks would then run on the engine's
# objects.
status=0
for program in "$@"; do
    if ! symbols=$(nm -D --defined-only "$program"); then
        echo "$program: its dynamic symbol table cannot be read"
        status=1
        continue
    fi
    # Upper-case types are global; u (unique), v (weak object) and i (indirect function) are
    # global too. The linker may leave local entries in the table; those bind nothing.
    exported=$(printf '%s\n' "$symbols" | awk '$(NF - 1) ~ /^[A-Zuvi]$/ && $NF ~ /^_Z/ { print $NF }')
    if [ -n "$exported" ]; then
        echo "$program exports $(printf '%s\n' "$exported" | wc -l) C++ symbols, among them:"
        printf '%s\n' "$exported" | head -n 5
        status=1
    else
        echo "$program exports no C++ symbols"
    fi
done
exit $status
