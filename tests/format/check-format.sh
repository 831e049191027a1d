#!/bin/sh
# The tree stays as the committed .clang-format writes it, no header pulls a namespace into the
# files that include it, the programs read or write the environment in one file alone,
# includes name their layer, and the version is defined once. Usage: check-format.sh SOURCE_DIR
# [CLANG_FORMAT]
set -eu
root=$1
clang_format=${2:-clang-format}
here=$(cd "$(dirname "$0")" && pwd)
cd "$root"
# shellcheck source=tests/format/sources.sh
. "$here/sources.sh"
files=$(Sources)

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
# The product's folders, as the table of layers names them (those that may not use every folder).
layers=$(sed -n '/^[a-z]*:[^*]*$/s/:.*//p' layers.txt)
# The programs' sources (not the tests' or the benchmarks'): the environment through
# assembly/ProgramEnvironment.cpp only (the settings module included).
programs=$(for f in $files; do
    case $f in
    assembly/ProgramEnvironment.cpp) ;;
    *) for layer in $layers; do
        case $f in "$layer"/*) echo "$f" ;; esac
    done ;;
    esac
done)
# shellcheck disable=SC2086
if [ -n "$programs" ] &&
    grep -nE '\b(q?getenv|secure_getenv|qputenv|q?setenv|q?unsetenv|putenv|qEnvironmentVariable[A-Za-z]*)\b' $programs; then
    echo "the environment is read or written above: do it in assembly/ProgramEnvironment.cpp" >&2
    status=1
fi
# Includes name their layer: a header of a layer's folder is included as "layer/Name.h".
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
# The version is defined once, in the top CMakeLists.txt, for every source: a program or test
# with a definition of its own would go on saying an old one.
cmake_files=$(find . -name CMakeLists.txt -not -path './build*' -not -path '*/node_modules/*')
# shellcheck disable=SC2086
definitions=$(grep -HnE 'PROBE_VERSION=|#[[:space:]]*define[[:space:]]+PROBE_VERSION' \
    $cmake_files $files || true)
if [ "$(printf '%s\n' "$definitions" | grep -c .)" -ne 1 ]; then
    printf '%s\n' "$definitions" >&2
    echo "PROBE_VERSION is defined other than once (above): only the top CMakeLists.txt defines it" >&2
    status=1
fi
exit $status
