#pragma once

#include <string>

namespace probe::uniformity {

// A word of the user's or of a recording in a message, in double quotes: "80 MHz".
inline std::string Quoted(const std::string& text) {
    return '"' + text + '"';
}

} // namespace probe::uniformity
