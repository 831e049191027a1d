/*
 * Replaces the five markup characters with entities and control bytes with a visible escape; every
 * other byte is copied through unchanged.
 */
#include "uniformity/HtmlText.h"

#include <cstdio>

namespace probe::uniformity {

std::string HtmlText(std::string_view text) {
    std::string html;
    html.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '&':
            html += "&amp;";
            break;
        case '<':
            html += "&lt;";
            break;
        case '>':
            html += "&gt;";
            break;
        case '"':
            html += "&quot;";
            break;
        case '\'':
            html += "&#39;";
            break;
        default:
            // The test needs the unsigned byte: where char is signed, UTF-8 bytes from 0x80 up are
            // negative and would count as below 0x20. Tab and newline are escaped too.
            if (byte < 0x20 || byte == 0x7f) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\x%02x", byte);
                html += escape;
            } else {
                html += c;
            }
        }
    }
    return html;
}

} // namespace probe::uniformity
