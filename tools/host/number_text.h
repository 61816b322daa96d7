// Whether a text is, for certain, a number that std::from_chars reads whole, without an error:
// for a reading that checks a file's numbers and has no use for their values (the first reading
// of a capture, which checks every row before anything plays), this costs a fraction of the
// conversion. A false says nothing: std::from_chars then decides.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace host {

// The first character from p on that is not a decimal digit, or end: eight characters at a time
// while eight are left (a capture's numbers have up to 17 digits).
inline const char* PastDigits(const char* p, const char* end) {
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the first byte is the lowest");
    constexpr std::uint64_t kHigh = 0xF0F0F0F0F0F0F0F0u, kThree = 0x3030303030303030u;
    while (end - p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        // A digit is 0x30 to 0x39: its high half 3, and 3 still once 6 is added to it. A carry
        // out of a byte comes only from one that is not a digit, and reaches only those after
        // it, so the first byte marked is the first that is not a digit.
        const std::uint64_t marked =
            ((word & kHigh) ^ kThree) | (((word + 0x0606060606060606u) & kHigh) ^ kThree);
        if (marked != 0) return p + __builtin_ctzll(marked) / 8;  // the bytes in memory order
        p += 8;
    }
    while (p != end && static_cast<unsigned char>(*p - '0') < 10) ++p;
    return p;
}

// A decimal in the forms from_chars takes (a minus, digits with or without a point, an
// exponent), whose first digit that is not zero stands well within T's normal range, or a zero.
// Infinities, NaNs, numbers near the ends of the range and anything else answer false.
template <typename T>
bool SurelyANumber(const char* p, const char* end) {
    static_assert(std::is_floating_point_v<T>);
    constexpr int kReach = std::is_same_v<T, float> ? 30 : 300;
    const auto digit = [](char c) { return static_cast<unsigned char>(c - '0') < 10; };
    if (p != end && *p == '-') ++p;
    const char* const whole = p;
    p = PastDigits(p, end);
    const char* const point = p;
    const char* fraction = p;
    if (p != end && *p == '.') {
        fraction = ++p;
        p = PastDigits(p, end);
    }
    const char* const digitsEnd = p;
    if (point == whole && digitsEnd == fraction) return false;  // no digit
    int exponent = 0;
    if (p != end) {
        if (*p != 'e' && *p != 'E') return false;
        ++p;
        const bool minus = p != end && *p == '-';
        if (p != end && (*p == '+' || *p == '-')) ++p;
        const char* const first = p;
        // Five digits at most are read, so that a long exponent cannot overflow: four are all a
        // number has.
        for (; p != end && digit(*p) && p - first < 5; ++p) exponent = 10 * exponent + (*p - '0');
        if (p == first || p != end || p - first > 4) return false;
        if (minus) exponent = -exponent;
    }
    // The decimal exponent of the first digit that is not 0.
    const char* q = whole;
    while (q != point && *q == '0') ++q;
    int at = 0;
    if (q != point) {
        at = static_cast<int>(point - q) - 1;
    } else {
        q = fraction;
        while (q != digitsEnd && *q == '0') ++q;
        if (q == digitsEnd) return true;  // a zero, whatever its exponent
        at = -static_cast<int>(q - fraction) - 1;
    }
    at += exponent;
    return at >= -kReach && at <= kReach;
}

}  // namespace host
