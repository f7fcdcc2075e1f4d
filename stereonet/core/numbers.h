#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace stereonet {

// Round with halves to the even neighbour (224.5 -> 224, 225.5 -> 226).
long long roundHalfEven(double value);

// A number typed on a form: optional "-", digits, at most one ".", digits.
// "5.", ".5" and "-.5" are numbers; anything else (a lone ".", two points,
// another character, an empty text) converts to 0.
double numberFromText(std::string_view text);
// The integer value of a form text: its number, fraction discarded.
long integerFromText(std::string_view text);

// A free-format number token of a data file: sign, digits, point, exponent.
// Nothing when the token is not a whole number.
std::optional<double> parseNumberToken(std::string_view token);

// Fixed formats. A number right-aligned in width columns, padded on the left
// with blanks; a wider number is written in full.
std::string formatInteger(long long value, int width);
// Fixed-point with the given decimals, right-aligned in width columns.
std::string formatReal(double value, int width, int decimals);
// Text right-aligned (padded on the left) in width columns, or whole.
std::string padLeft(std::string_view text, int width);

// The letters a to z as capitals; every other character as it is.
char toUpperAscii(int key);
// Every letter of text in capitals.
std::string upperCaseText(std::string_view text);

} // namespace stereonet
