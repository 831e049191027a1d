#!/usr/bin/env bash
# scripts/package.sh TREE [JOBS]: the Debian package, probe-console_<version>_<arch>.deb, made by
# CPack in the build tree TREE (configured; its PROBE_PACKAGE_DIR says where the package goes) from
# the programs built there, the very ones its tests run: no second compile. What is not built yet
# is built first, with JOBS compilers at once (default: one a core). Prints the package's path as
# the last line.
#
# Every build of the tree carries Debian's hardening (CMakeLists.txt: the flags dpkg-buildflags
# gives with hardening=+all), and CPack strips the programs, so the tree's programs are the
# package's. It must be an optimised tree, though: a Debug build cannot fortify its sources.
set -euo pipefail
tree=$1
jobs=${2:-$(nproc)}
cache="$tree/CMakeCache.txt"
[ -f "$cache" ] || { echo "package.sh: $tree is no configured build tree" >&2; exit 1; }
type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$cache")
case $type in
Release | RelWithDebInfo | MinSizeRel) ;;
*)
    echo "package.sh: $tree is a \"$type\" build; the package is made from an optimised one" >&2
    exit 1
    ;;
esac
cmake --build "$tree" -j "$jobs" --target package

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$cache")
out=$(sed -n 's/^PROBE_PACKAGE_DIR:PATH=//p' "$cache")
deb="$out/probe-console_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { echo "package.sh: CPack did not write $deb" >&2; exit 1; }
echo "$deb"
