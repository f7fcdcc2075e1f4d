#pragma once

#include <cstdint>

namespace orivex::platform {

// The Unicode character of a code page 437 byte, and back (0 when the
// character has no code page 437 byte).
char32_t unicodeFromCp437(unsigned char byte);
unsigned char cp437FromUnicode(char32_t character);

// The double-line frame characters.
constexpr char cp437TopLeft = static_cast<char>(201);
constexpr char cp437TopRight = static_cast<char>(187);
constexpr char cp437BottomLeft = static_cast<char>(200);
constexpr char cp437BottomRight = static_cast<char>(188);
constexpr char cp437Horizontal = static_cast<char>(205);
constexpr char cp437Vertical = static_cast<char>(186);

} // namespace orivex::platform
