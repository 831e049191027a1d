#!/usr/bin/env bash
# scripts/package.sh SOURCE PACKAGE_BUILD OUT: the Debian package, probe-console_<version>_<arch>.deb
# in OUT; prints its path as the last line. It builds in a Release tree of its own (PACKAGE_BUILD)
# holding the three programs and nothing else (no tests, no benchmarks), with Debian's hardening
# flags, and lets CPack make the package (its dependencies found by dpkg-shlibdeps).
set -euo pipefail
src=$(cd "$1" && pwd)
build=$2
mkdir -p "$3"
out=$(cd "$3" && pwd)

# Debian's build flags without -g: CPack strips the programs anyway, and debug information only
# makes the build slower.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
cxxflags=${cxxflags//-g /}
ldflags=$(dpkg-buildflags --get LDFLAGS)
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi

# Release at Debian's -O2 (its flags come first, and Release would add -O3 after them). A unity
# build, one translation unit per target, compiles in a third of the time (the Qt headers are
# read once a target, not once a file); a name that two files of one library define each in
# their anonymous namespace shows up here first.
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_UNITY_BUILD=ON "${launcher[@]}" \
    -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG \
    -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
    -DPROBE_BUILD_TESTS=OFF -DPROBE_BUILD_BENCH=OFF -DPROBE_PACKAGE_DIR="$out" >/dev/null
cmake --build "$build" -j "$(nproc)" --target package

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb="$out/probe-console_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { echo "package.sh: CPack did not write $deb" >&2; exit 1; }
echo "$deb"
