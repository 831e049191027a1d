#pragma once

#include <QStringView>

#include <optional>

namespace probe {

// A whole number as an option, a settings file or a dialog gives it: ASCII digits alone, "0" to
// "9", at least one (leading zeros allowed), and no more than `most`. A sign, a blank, a point or
// another script's digits ("٥", "５") make it no number. Every whole number the programs take from
// an operator is read here, so that all of them follow one digit rule.
std::optional<long long> ReadWholeNumber(QStringView text, long long most);

} // namespace probe
