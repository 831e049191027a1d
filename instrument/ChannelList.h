#pragma once

#include "instrument/ScpiError.h"

#include <QByteArrayView>

#include <variant>
#include <vector>

namespace probe {

// The highest bus address a channel can name.
inline constexpr int kHighestAddress = 99;
// The most addresses one channel list may name, ranges counted out: enough to name every
// address twice over, few enough that no list makes a reply of more than a few kilobytes.
inline constexpr int kMostChannels = 200;

// A channel list as instruments write them: "(@2,3,5:7)" names 2, 3, 5, 6 and 7, in that order;
// a range may run down ("(@7:5)" is 7, 6, 5); an address may come more than once. White space
// may stand around the numbers. The addresses, or the error: -102 for a list that does not parse
// (an empty one included), -222 for an address above kHighestAddress, -223 for more than
// kMostChannels addresses.
std::variant<std::vector<int>, ScpiError> ParseChannelList(QByteArrayView text);

// Whether a parameter is meant as a channel list (it starts with "(@").
bool LooksLikeChannelList(QByteArrayView text);

} // namespace probe
