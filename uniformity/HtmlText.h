#pragma once

#include <string>
#include <string_view>

namespace probe::uniformity {

// Text from outside (a probe's identity, the lab's words, a file name) as HTML shows it as
// written: markup escaped, and control characters as visible escapes ("\x1b").
std::string HtmlText(std::string_view text);

} // namespace probe::uniformity
