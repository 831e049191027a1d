#pragma once

// A painted picture as text, for tests that check drawing pixel by pixel: each palette role gets
// a colour of its own, and each pixel is written as the name of the role whose colour it has.
#include <QColor>
#include <QImage>

#include <map>
#include <string>

namespace probe::test {

// One character a pixel, one line a row: the name of the role whose colour painted the pixel,
// "." for any other colour.
inline std::string RolePicture(const QImage& image, const std::map<char, QColor>& roles) {
    std::string text;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            char c = '.';
            for (const auto& [name, colour] : roles)
                if (image.pixel(x, y) == colour.rgb())
                    c = name;
            text += c;
        }
        text += '\n';
    }
    return text;
}

} // namespace probe::test
