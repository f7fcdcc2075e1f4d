#include "stereonet/core/numbers.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

#include <fast_float/fast_float.h>

namespace stereonet {

long long roundHalfEven(double value) {
    return static_cast<long long>(std::nearbyint(value));
}

double numberFromText(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    bool point = false;
    bool digits = false;
    for (std::size_t j = i; j < text.size(); ++j) {
        char c = text[j];
        if (c == '.') {
            if (point)
                return 0.0;
            point = true;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            digits = true;
        } else {
            return 0.0;
        }
    }
    if (!digits)
        return 0.0;
    std::string body(text.substr(i));
    if (body.front() == '.')
        body.insert(body.begin(), '0');
    double value = 0.0;
    auto result = std::from_chars(body.data(), body.data() + body.size(), value);
    if (result.ec != std::errc())
        return 0.0;
    return negative ? -value : value;
}

long integerFromText(std::string_view text) {
    return static_cast<long>(std::trunc(numberFromText(text)));
}

std::optional<double> parseNumberToken(std::string_view token) {
    if (token.empty())
        return std::nullopt;
    std::string_view body = token;
    bool plus = body.front() == '+';
    if (plus)
        body.remove_prefix(1);
    // from_chars takes "-", digits, ".", exponent, but not a leading "+",
    // "inf" or "nan" here, which no data file holds as a number. A "+"
    // already stands for the sign.
    if (body.empty() || !(std::isdigit(static_cast<unsigned char>(body.front())) ||
                          body.front() == '.' || (body.front() == '-' && !plus)))
        return std::nullopt;
    double value = 0.0;
    auto result = fast_float::from_chars(body.data(), body.data() + body.size(), value,
                                         fast_float::chars_format::general);
    if (result.ec != std::errc() || result.ptr != body.data() + body.size())
        return std::nullopt;
    // Out of range is refused: past the largest double fast_float gives an
    // infinity, below the smallest a zero from digits that are not all 0.
    if (!std::isfinite(value))
        return std::nullopt;
    if (value == 0.0) {
        for (const char c : body) {
            if (c == 'e' || c == 'E')
                break;
            if (c >= '1' && c <= '9')
                return std::nullopt;
        }
    }
    return value;
}

std::string padLeft(std::string_view text, int width) {
    std::string result;
    if (static_cast<int>(text.size()) < width)
        result.assign(width - text.size(), ' ');
    result += text;
    return result;
}

std::string formatInteger(long long value, int width) {
    return padLeft(std::to_string(value), width);
}

std::string formatReal(double value, int width, int decimals) {
    char buffer[512];
    // std::to_chars writes what printf's "%.*f" writes, several times faster
    // (millions of data lines are written so).
    std::string_view text;
    if (std::isfinite(value)) {
        const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value,
                                                std::chars_format::fixed, decimals);
        if (error == std::errc())
            text = std::string_view(buffer, static_cast<std::size_t>(end - buffer));
    }
    if (text.empty()) {
        std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
        text = buffer;
    }
    // A value that rounds to zero is written as 0, without a minus sign.
    if (text.front() == '-' && text.find_first_not_of("-0.") == std::string_view::npos)
        text.remove_prefix(1);
    return padLeft(text, width);
}

char toUpperAscii(int key) {
    if (key >= 'a' && key <= 'z')
        return static_cast<char>(key - 'a' + 'A');
    return static_cast<char>(key);
}

std::string upperCaseText(std::string_view text) {
    std::string upper;
    for (char c : text)
        upper += toUpperAscii(static_cast<unsigned char>(c));
    return upper;
}

} // namespace stereonet
