#!/bin/sh
# The tree's C++ sources and headers, one a line, as paths from the current folder (the tree's
# root): the files git knows (tracked, or new and not ignored); outside a checkout, every one
# but the build trees' and the board's packages. Fails when there is none. Sourced by the
# format's checks, which call Sources.
Sources() {
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        list=$(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h')
    else
        list=$(find . -mindepth 2 \( -name '*.cpp' -o -name '*.h' \) -not -path './build*' \
            -not -path '*/node_modules/*' | sed 's|^\./||')
    fi
    found=
    for f in $list; do
        [ -f "$f" ] && found="$found $f"
    done
    if [ -z "$found" ]; then
        echo "no sources found under $(pwd)" >&2
        return 1
    fi
    echo "$found"
}
