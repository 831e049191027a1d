#pragma once

#include <string>

namespace probe::uniformity {

// Puts `text` in place of the file at `path` in one step: written to a new file beside it, then
// renamed over it, so that a reader never sees half a report and a link planted under the name
// is replaced, never followed. Returns why it could not, or nothing.
std::string ReplaceFile(const std::string& path, const std::string& text);

} // namespace probe::uniformity
