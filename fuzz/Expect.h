#pragma once

// The fuzz targets' one way to say that the code under test broke a promise.
#include <cstdio>
#include <cstdlib>

namespace probe::fuzz {

// A broken promise of the code under test: libFuzzer reports the input that led here.
[[noreturn]] inline void Broken(const char* what) {
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}

inline void Expect(bool ok, const char* what) {
    if (!ok)
        Broken(what);
}

} // namespace probe::fuzz
