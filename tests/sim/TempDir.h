#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace probesim::test {

// A fresh folder for links and log files, removed with everything in it afterwards.
struct TempDir {
    std::filesystem::path path;

    TempDir() {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "probe-sim-test-XXXXXX").string();
        path = ::mkdtemp(tmpl.data());
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

} // namespace probesim::test
