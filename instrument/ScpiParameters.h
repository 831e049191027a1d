#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace probe {

// A parameter as SCPI's decimal numeric program data writes it ("1.5", "+2", "-.5", "1E-3"), and
// nothing else: no blanks inside, no unit. None when it is not one, or not finite.
std::optional<double> DecimalNumber(QByteArrayView text);

// A parameter as SCPI's string program data writes it: in double or single quotes, a quote of
// its kind inside doubled ("A1", 'it''s'); the text inside. None when it is not one.
std::optional<QByteArray> StringValue(QByteArrayView text);

// A boolean parameter: ON or 1 is true, OFF or 0 false (any case); none for anything else.
std::optional<bool> BooleanValue(QByteArrayView text);

} // namespace probe
