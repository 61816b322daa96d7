// A sent record's fields read back from text and compared as values.
#include "tools/host/record_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace {

// Checks the three steps a sent record's field goes through: ReadRecordValue turns text into a
// double under the rules of that field's type, SameValue compares two such doubles, and
// RecordValueText writes one back. The last test closes the circle by reading each expected text
// again. Tests name a field by its CSV column, and Field subtracts the first record column because
// the host functions count from there.
std::size_t Field(const char* column) {
    return recording::ColumnIndex(column) - recording::kFirstRecordColumn;
}

// Copies the bits instead of converting the number, which is how a NaN with a chosen payload can
// be made.
double WithBits(uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

TEST(RecordValues, ReadsEachKindOfFieldAndRefusesWhatItIsNot) {
    struct Case {
        const char* column;
        const char* text;
        bool read;
        double value;
    };
    // A double holds every 32-bit integer exactly, so even 4294967295 can be compared without
    // rounding. A mask needs its 0x and takes no sign: 0x6036 is 6 * 4096 + 3 * 16 + 6 = 24630.
    // The other fields accept one leading plus, and blanks around a number are skipped.
    const Case cases[] = {
        {"state", "0", true, 0.0},
        {"state", " 1\t", true, 1.0},
        {"state", "1.5", false, 0.0},
        {"state", "+1", true, 1.0},
        // Each integer within the range of its type in the record.
        {"state", "255", true, 255.0},
        {"state", "256", false, 0.0},
        {"state", "-1", false, 0.0},
        {"rpm", "4294967295", true, 4294967295.0},
        {"rpm", "4294967296", false, 0.0},
        {"rpm", "-950", false, 0.0},
        {"surface1", "-128", true, -128.0},
        {"surface2", "128", false, 0.0},
        {"elapsed_ms", "-2147483648", true, -2147483648.0},
        {"elapsed_ms", "2147483647", true, 2147483647.0},
        {"elapsed_ms", "2147483648", false, 0.0},
        {"elapsed_ms", "4294967295", false, 0.0},
        {"mask", "0x6036", true, 24630.0},
        {"mask", "0X0002", true, 2.0},
        {"mask", "6036", false, 0.0},
        {"mask", "0x", false, 0.0},
        {"mask", "0x60z6", false, 0.0},
        {"yaw", "0.22689279913902283", true, 0.22689279913902283},
        {"yaw", "2.2689279913902283e-1", true, 0.22689279913902283},
        {"yaw", "inf", true, std::numeric_limits<double>::infinity()},
        {"yaw", "-inf", true, -std::numeric_limits<double>::infinity()},
        {"yaw", "0.2x", false, 0.0},
        {"yaw", "", false, 0.0},
        {"yaw", "  ", false, 0.0},
        {"yaw", "+1", true, 1.0},
        {"yaw", "+-1", false, 0.0},
        {"yaw", "++1", false, 0.0},
        {"yaw", "+", false, 0.0},
        {"mask", "+0x6036", false, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " '" + c.text + "'");
        // No accepted row expects -1, so a reader that answers yes without storing a value is
        // caught.
        double value = -1.0;
        ASSERT_EQ(host::ReadRecordValue(Field(c.column), c.text, value), c.read);
        if (c.read) {
            EXPECT_TRUE(host::SameValue(value, c.value)) << value;
        }
    }
    double value = 0.0;
    ASSERT_TRUE(host::ReadRecordValue(Field("yaw"), "-nan", value));
    // A NaN equals nothing, itself included, and -0 == 0.0 holds, so the sign of both has to be
    // read with signbit.
    EXPECT_TRUE(std::isnan(value) && std::signbit(value));
    ASSERT_TRUE(host::ReadRecordValue(Field("yaw"), "-0", value));
    EXPECT_TRUE(value == 0.0 && std::signbit(value));
}

TEST(RecordValues, SameBitsOrNaNsOfOneSignAreTheSame) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double a, b;
        bool same;
    };
    // Stricter than == for zeros, where 0.0 and -0.0 differ, and looser for NaNs, which == never
    // finds equal. The nextafter row differs in the last bit only, so no tolerance is allowed.
    const Case cases[] = {
        {1.5, 1.5, true},
        {1.5, std::nextafter(1.5, 2.0), false},
        {0.0, -0.0, false},
        {-0.0, -0.0, true},
        {nan, nan, true},
        {nan, -nan, false},
        {-nan, -nan, true},
        // The texts keep no payload, so two NaNs of one sign are the same whatever their bits.
        {WithBits(0x7ff8000000000000u), WithBits(0x7ff8000000000001u), true},
        {WithBits(0xfff8000000000000u), WithBits(0x7ff8000000000001u), false},
        {nan, 0.0, false},
        {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(), true},
    };
    for (const Case& c : cases) {
        // The index of the case, from its address in the array. This works only while c is a
        // reference, not a copy.
        SCOPED_TRACE(std::to_string(&c - cases));
        EXPECT_EQ(host::SameValue(c.a, c.b), c.same);
        // Swapped, because the answer must not depend on which run comes first.
        EXPECT_EQ(host::SameValue(c.b, c.a), c.same);
    }
}

TEST(RecordValues, WritesAValueAsTheRecorderDoes) {
    struct Case {
        const char* column;
        double value;
        const char* text;
    };
    // The column decides the form, not the value: 1000000 is "1000000" as an integer field and
    // "1e+06" as a floating one. Masks are padded to four hex digits. The float 0.2268928f is
    // written with all the digits of the double it widens to, since the shorter text would read
    // back as another double.
    const Case cases[] = {
        {"elapsed_ms", 1000000.0, "1000000"},  // no exponent, as a number would have
        {"rpm", 4294967295.0, "4294967295"},
        {"surface1", -3.0, "-3"},
        {"mask", 2.0, "0x0002"},
        {"mask", 24630.0, "0x6036"},
        {"yaw", static_cast<double>(0.2268928f), "0.22689279913902283"},
        {"yaw", 1000000.0, "1e+06"},
        {"yaw", -0.0, "-0"},
        {"yaw", -std::numeric_limits<double>::quiet_NaN(), "-nan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        EXPECT_EQ(host::RecordValueText(Field(c.column), c.value), c.text);
        double back = 0.0;
        // The text must also read back to the same value, the signs of -0 and -nan included.
        ASSERT_TRUE(host::ReadRecordValue(Field(c.column), c.text, back));
        EXPECT_TRUE(host::SameValue(back, c.value));
    }
}

}  // namespace
