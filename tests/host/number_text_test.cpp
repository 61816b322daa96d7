// The check a first reading makes of a number without converting it: never a yes where
// std::from_chars would refuse the text or not read it whole, and a yes for the numbers a
// capture writes.
#include "tools/host/number_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <random>
#include <string>
#include <system_error>
#include <type_traits>

namespace {

template <typename T>
bool ReadWhole(const std::string& text) {
    T value{};
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

template <typename T>
bool Surely(const std::string& text) {
    return host::SurelyANumber<T>(text.data(), text.data() + text.size());
}

TEST(SurelyANumber, AnswersTheFormsAndTheEndsOfTheRange) {
    struct Case {
        const char* text;
        bool asFloat, asDouble;
    };
    const Case cases[] = {
        {"0", true, true},
        {"-0", true, true},
        {"0.0", true, true},
        {"0e99999", false, false},  // an exponent of more than four digits is left to from_chars
        {"0e9999", true, true},
        {"000.000e-9999", true, true},
        {"1", true, true},
        {"-12.5", true, true},
        {"1.", true, true},
        {".5", true, true},
        {"-.5e3", true, true},
        {"1e+5", true, true},
        {"1E-5", true, true},
        {"0.000123", true, true},
        {"1e30", true, true},
        {"9.99e30", true, true},
        {"1e31", false, true},
        {"1e-30", true, true},
        {"1e-31", false, true},
        {"0.0001e-27", false, true},  // the first digit's place decides, not the exponent alone
        {"12345e26", true, true},
        {"12345e27", false, true},
        {"1e300", false, true},
        {"1e301", false, false},
        {"1e-300", false, true},
        {"1e-301", false, false},
        {"1e400", false, false},
        {"", false, false},
        {"-", false, false},
        {".", false, false},
        {"-.", false, false},
        {"e5", false, false},
        {"1e", false, false},
        {"1e+", false, false},
        {"1e5.0", false, false},
        {"+1", false, false},
        {"--1", false, false},
        {"1-", false, false},
        {"1 ", false, false},
        {" 1", false, false},
        {"1,5", false, false},
        {"0x10", false, false},
        {"inf", false, false},
        {"-nan", false, false},
        {"nan(0x7fc0beef)", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Surely<float>(c.text), c.asFloat) << "'" << c.text << "' as a float";
        EXPECT_EQ(Surely<double>(c.text), c.asDouble) << "'" << c.text << "' as a double";
        if (c.asFloat) {
            EXPECT_TRUE(ReadWhole<float>(c.text)) << c.text;
        }
        if (c.asDouble) {
            EXPECT_TRUE(ReadWhole<double>(c.text)) << c.text;
        }
    }
}

// Texts made at random from the characters of a number, and numbers of every size written as
// std::to_chars writes them: a yes is always a text that from_chars reads whole, and every
// number written within the range answers yes.
template <typename T>
void CheckAgainstFromChars(unsigned seed) {
    std::mt19937 random(seed);
    // The characters next to the digits, and one whose carry crosses into the next byte, test
    // the eight-at-a-time scan; lengths past 16 give it whole words.
    const std::string alphabet = std::string("012345678900000000.-+eE/:") + '\xfa' + '\xff';
    std::uniform_int_distribution<std::size_t> length(1, 40), pick(0, alphabet.size() - 1);
    int yes = 0;
    for (int i = 0; i < 200000; ++i) {
        std::string text;
        for (std::size_t n = length(random); n > 0; --n) text += alphabet[pick(random)];
        if (!Surely<T>(text)) continue;
        ++yes;
        ASSERT_TRUE(ReadWhole<T>(text)) << "'" << text << "' answered yes";
    }
    EXPECT_GT(yes, 500);
    // Long runs of digits, around a point, one character of them changed or none.
    std::uniform_int_distribution<std::size_t> run(0, 24);
    std::uniform_int_distribution<int> digitOf(0, 9), coin(0, 1);
    yes = 0;
    for (int i = 0; i < 200000; ++i) {
        std::string text;
        for (std::size_t n = run(random) + 1; n > 0; --n) text += static_cast<char>('0' + digitOf(random));
        if (coin(random) != 0) {
            text += '.';
            for (std::size_t n = run(random); n > 0; --n) text += static_cast<char>('0' + digitOf(random));
        }
        if (coin(random) != 0) text[std::uniform_int_distribution<std::size_t>(0, text.size() - 1)(random)] = alphabet[pick(random)];
        if (!Surely<T>(text)) continue;
        ++yes;
        ASSERT_TRUE(ReadWhole<T>(text)) << "'" << text << "' answered yes";
    }
    EXPECT_GT(yes, 50000);

    const int reach = std::is_same_v<T, float> ? 30 : 300;
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    std::uniform_int_distribution<int> exponent(-reach - 8, reach + 8);
    for (int i = 0; i < 100000; ++i) {
        const int e = exponent(random);
        const T value = static_cast<T>((i % 2 == 0 ? 1 : -1) * mantissa(random) *
                                       std::pow(10.0, e));
        if (!std::isfinite(value) || value == 0) continue;
        char text[64];
        for (const auto format : {std::chars_format::general, std::chars_format::scientific,
                                  std::chars_format::fixed}) {
            if (format == std::chars_format::fixed && std::abs(e) > 40) continue;
            const auto end = std::to_chars(text, text + sizeof text, value, format).ptr;
            const std::string written(text, end);
            const int place = static_cast<int>(std::floor(std::log10(std::abs(double(value)))));
            if (place > -reach && place < reach) {
                ASSERT_TRUE(Surely<T>(written)) << written;
            }
            if (Surely<T>(written)) {
                ASSERT_TRUE(ReadWhole<T>(written)) << written;
            }
        }
    }
}

TEST(SurelyANumber, NeverAYesThatFromCharsRefusesFloat) { CheckAgainstFromChars<float>(7); }
TEST(SurelyANumber, NeverAYesThatFromCharsRefusesDouble) { CheckAgainstFromChars<double>(11); }

}  // namespace
