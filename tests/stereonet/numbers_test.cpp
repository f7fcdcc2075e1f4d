#include "stereonet/core/numbers.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <random>
#include <string>

using namespace stereonet;

TEST(NumberText, ConvertsFormTexts) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {{"100.0", 100.0}, {"50", 50.0},   {"0", 0.0},   {"1.2.3", 0.0}, {".", 0.0},
                 {".5", 0.5},      {"-.5", -0.5},  {"5.", 5.0},  {"", 0.0},      {"12a", 0.0},
                 {"-", 0.0},       {"-30", -30.0}, {"--3", 0.0}, {"3-", 0.0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(numberFromText(c.text), c.value) << '"' << c.text << '"';
}

TEST(NumberText, IntegerValueDropsTheFraction) {
    EXPECT_EQ(integerFromText("50"), 50);
    EXPECT_EQ(integerFromText("7.9"), 7);
    EXPECT_EQ(integerFromText("x"), 0);
}

TEST(NumberToken, ReadsFreeFormatNumbers) {
    EXPECT_EQ(parseNumberToken("12.5"), 12.5);
    EXPECT_EQ(parseNumberToken("-90"), -90.0);
    EXPECT_EQ(parseNumberToken("+4"), 4.0);
    EXPECT_EQ(parseNumberToken("1.5E2"), 150.0);
    EXPECT_EQ(parseNumberToken(".5"), 0.5);
    EXPECT_EQ(parseNumberToken("4O.0"), std::nullopt);
    EXPECT_EQ(parseNumberToken(""), std::nullopt);
    EXPECT_EQ(parseNumberToken("nan"), std::nullopt);
    EXPECT_EQ(parseNumberToken("1e999"), std::nullopt);
    EXPECT_EQ(parseNumberToken("1e-999"), std::nullopt);
    EXPECT_EQ(parseNumberToken("0.000e-999"), 0.0);
    EXPECT_EQ(parseNumberToken("0.000"), 0.0);
    // One sign only.
    for (const char* twoSigns : {"+-5", "++5", "-+5", "--5", "+", "-"})
        EXPECT_EQ(parseNumberToken(twoSigns), std::nullopt) << twoSigns;
}

// Every value of a data file rounds to the same double as the standard
// library's reading of it: random digits, points and exponents.
TEST(NumberToken, RoundsAsTheStandardLibraryDoes) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> digit(0, 9);
    std::uniform_int_distribution<int> length(1, 20);
    std::uniform_int_distribution<int> exponent(-30, 30);
    for (int n = 0; n < 20000; ++n) {
        std::string text = n % 2 ? "-" : "";
        const int digits = length(random);
        const int point = length(random) % (digits + 1);
        for (int i = 0; i < digits; ++i) {
            if (i == point && n % 3)
                text += '.';
            text += static_cast<char>('0' + digit(random));
        }
        if (n % 5 == 0)
            text += "e" + std::to_string(exponent(random));
        double expected = 0.0;
        std::from_chars(text.data(), text.data() + text.size(), expected);
        const std::optional<double> got = parseNumberToken(text);
        ASSERT_TRUE(got.has_value()) << text;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*got), std::bit_cast<std::uint64_t>(expected))
            << text;
    }
}

TEST(Rounding, HalvesGoToTheEvenNeighbour) {
    EXPECT_EQ(roundHalfEven(224.5), 224);
    EXPECT_EQ(roundHalfEven(225.5), 226);
    EXPECT_EQ(roundHalfEven(-0.5), 0);
    EXPECT_EQ(roundHalfEven(2.5), 2);
    EXPECT_EQ(roundHalfEven(-2.5), -2);
    EXPECT_EQ(roundHalfEven(-2.6), -3);
    EXPECT_EQ(roundHalfEven(0.49999), 0);
}

TEST(FixedFormats, RightAlignedAndWiderInFull) {
    EXPECT_EQ(formatInteger(2000, 6), "  2000");
    EXPECT_EQ(formatInteger(-120, 6), "  -120");
    EXPECT_EQ(formatInteger(1234567, 6), "1234567");
    EXPECT_EQ(formatInteger(0, 3), "  0");
    EXPECT_EQ(formatReal(0.0, 6, 1), "   0.0");
    EXPECT_EQ(formatReal(360.0, 6, 1), " 360.0");
    EXPECT_EQ(formatReal(-90.0, 6, 1), " -90.0");
    EXPECT_EQ(formatReal(12.34, 6, 1), "  12.3");
    EXPECT_EQ(formatReal(0.24, 7, 4), " 0.2400");
    EXPECT_EQ(formatReal(-1234.5678, 6, 2), "-1234.57");
    EXPECT_EQ(padLeft("abc", 2), "abc");
    // Zero has no sign, also when a small negative value rounds to it.
    EXPECT_EQ(formatReal(-0.0, 6, 1), "   0.0");
    EXPECT_EQ(formatReal(-0.04, 6, 1), "   0.0");
    EXPECT_EQ(formatReal(-0.004, 7, 2), "   0.00");
    EXPECT_EQ(formatReal(-0.05001, 6, 1), "  -0.1");
}
