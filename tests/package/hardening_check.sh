#!/usr/bin/env bash
# hardening_check.sh [--installed] [--fortified|--unfortified] PROGRAM...: each program carries
# Debian's hardening as lintian looks for it: a position-independent executable, read-only
# relocations bound at start (relro, now), the stack protector and (--fortified, the default)
# fortified functions. --installed: no RUNPATH or RPATH either (a program in /usr/bin uses the
# system's libraries alone). --unfortified: a build without the optimiser (Debug), where the
# sources cannot be fortified.
set -euo pipefail
installed=no
fortified=yes
while [[ ${1:-} == --* ]]; do
    case $1 in
    --installed) installed=yes ;;
    --fortified) fortified=yes ;;
    --unfortified) fortified=no ;;
    *) echo "hardening_check.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift
done
status=0
fail() {
    echo "FAILED: $1: $2" >&2
    status=1
}
for program in "$@"; do
    [ -f "$program" ] || { fail "$program" "no such program"; continue; }
    readelf -hW "$program" | grep -Eq 'Type:[[:space:]]+DYN' || fail "$program" "not a PIE"
    readelf -lW "$program" | grep -q 'GNU_RELRO' || fail "$program" "no relro"
    dynamic=$(readelf -dW "$program")
    grep -Eq 'BIND_NOW|Flags:.* NOW' <<<"$dynamic" || fail "$program" "not bound at start (now)"
    symbols=$(readelf --dyn-syms -W "$program")
    grep -q '__stack_chk_fail' <<<"$symbols" || fail "$program" "no stack protector"
    if [ $fortified = yes ]; then
        grep -Eq '__[a-z_]+_chk(@|$)' <<<"$symbols" || fail "$program" "no fortified functions"
    fi
    if [ $installed = yes ] && grep -Eq '\((RUNPATH|RPATH)\)' <<<"$dynamic"; then
        fail "$program" "$(grep -E '\((RUNPATH|RPATH)\)' <<<"$dynamic" | sed 's/^ *//')"
    fi
done
exit $status
