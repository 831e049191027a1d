#!/bin/sh
# The tree stays as the committed .clang-format writes it, no header pulls a namespace into the
# files that include it, the programs read or write the environment in one file alone, and
# includes name their layer. Usage: check-format.sh SOURCE_DIR [CLANG_FORMAT]
set -eu
root=$1
clang_format=${2:-clang-format}
cd "$root"

# The files git knows (tracked, or new and not ignored); outside a checkout, the source folders.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    list=$(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h')
else
    list=$(find app bench cli console fuzz instrument link readings settings sim tests uniformity -name '*.cpp' -o -name '*.h')
fi
files=
for f in $list; do
    [ -f "$f" ] && files="$files $f"
done
if [ -z "$files" ]; then
    echo "no sources found under $root" >&2
    exit 1
fi

status=0
# shellcheck disable=SC2086 # one word a file: the paths hold no blanks
if ! "$clang_format" --dry-run -Werror $files; then
    echo "clang-format would change the files above: run clang-format -i on them" >&2
    status=1
fi
headers=$(for f in $files; do case $f in *.h) echo "$f" ;; esac; done)
# shellcheck disable=SC2086
if grep -n '^[[:space:]]*using namespace' $headers; then
    echo "a header has a using-directive (above): name what it uses instead" >&2
    status=1
fi
# The programs' sources (not the tests' or the benchmarks'): the environment through
# readings/ProgramEnvironment.cpp only (the settings module included).
programs=$(for f in $files; do
    case $f in
    readings/ProgramEnvironment.cpp) ;;
    app/* | cli/* | console/* | link/* | readings/* | settings/* | sim/* | uniformity/*) echo "$f" ;;
    esac
done)
# shellcheck disable=SC2086
if [ -n "$programs" ] &&
    grep -nE '\b(q?getenv|secure_getenv|qputenv|q?setenv|q?unsetenv|putenv|qEnvironmentVariable[A-Za-z]*)\b' $programs; then
    echo "the environment is read or written above: do it in readings/ProgramEnvironment.cpp" >&2
    status=1
fi
# Includes name their layer: a header of a layer's folder is included as "layer/Name.h".
layers="app cli console instrument link readings settings sim uniformity"
for layer in $layers; do
    for h in "$layer"/*.h; do
        [ -f "$h" ] || continue
        # shellcheck disable=SC2086
        if grep -nF "#include \"${h##*/}\"" $files; then
            echo "$h is included above without its folder: #include \"$h\"" >&2
            status=1
        fi
    done
done
exit $status
