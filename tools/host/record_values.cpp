/*
 * Converts the fields of a motion record between text and double, and compares such values bit by
 * bit. Classify gives each column a kind and a range by its name, and kFields keeps the result, so
 * that reading, describing and writing a field all follow the same entry. ReadRecordValue and
 * IsRecordValue share one parser, Read, and so accept the same texts. The index i is not checked
 * anywhere: it must be below recording::kRecordColumnCount.
 */
#include "tools/host/record_values.h"

#include "tools/host/number_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace host {
namespace {

enum class Kind { Integer, Mask, Number };

// A field's kind and, for an integer, the range of its type in the record.
struct Field {
    Kind kind;
    int64_t least;
    int64_t most;
};

// Goes by column name, so moving a column needs no change here. A column that is neither the mask
// nor listed below becomes a Number, so a new or renamed integer column must be entered in the
// table to keep its range check.
Field Classify(std::size_t i) {
    struct Integer {
        const char* name;
        int64_t least;
        int64_t most;
    };
    static constexpr Integer kIntegers[] = {
        {"state", 0, UINT8_MAX},         {"rpm", 0, UINT32_MAX},
        {"surface1", INT8_MIN, INT8_MAX}, {"surface2", INT8_MIN, INT8_MAX},
        {"elapsed_ms", INT32_MIN, INT32_MAX},
    };
    const char* name = recording::kColumns[recording::kFirstRecordColumn + i];
    if (std::strcmp(name, "mask") == 0) return {Kind::Mask, 0, UINT32_MAX};
    for (const Integer& integer : kIntegers) {
        if (std::strcmp(name, integer.name) == 0) {
            return {Kind::Integer, integer.least, integer.most};
        }
    }
    return {Kind::Number, 0, 0};
}

// Every field's, found by its name once, when the program starts: a replay reads some thirty
// fields of every record.
const std::array<Field, recording::kRecordColumnCount> kFields = [] {
    std::array<Field, recording::kRecordColumnCount> all{};
    for (std::size_t k = 0; k < all.size(); ++k) all[k] = Classify(k);
    return all;
}();

const Field& FieldOf(std::size_t i) { return kFields[i]; }

Kind KindOf(std::size_t i) { return FieldOf(i).kind; }

}  // namespace

namespace {

// ReadRecordValue, and with value null the same check without the value where it can be made
// without it.
bool Read(std::size_t i, std::string_view text, double* value) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (begin != end && (*begin == ' ' || *begin == '\t')) ++begin;
    while (end != begin && (end[-1] == ' ' || end[-1] == '\t')) --end;
    if (begin == end) return false;
    const Field field = FieldOf(i);
    // A plus sign as the scenario's other numbers take it; from_chars takes only a minus.
    if (field.kind != Kind::Mask && *begin == '+' && end - begin > 1 && begin[1] != '-' &&
        begin[1] != '+') {
        // "+5" is read as "5". "+-5", "++5" and a lone "+" keep their plus, and from_chars then
        // refuses them.
        ++begin;
    }
    switch (field.kind) {
        case Kind::Integer: {
            int64_t integer = 0;
            const auto result = std::from_chars(begin, end, integer);
            // The whole text must be used up: "12x" stops at the x and fails, as does a number too
            // large for 64 bits.
            if (result.ec != std::errc() || result.ptr != end) return false;
            if (integer < field.least || integer > field.most) return false;
            if (value != nullptr) *value = static_cast<double>(integer);
            return true;
        }
        case Kind::Mask: {
            uint32_t mask = 0;
            // from_chars takes no 0x prefix in base 16, so it is checked and skipped here; three
            // characters are the least that leave a digit after it. More than 32 bits of digits
            // fail as out of range.
            if (end - begin < 3 || begin[0] != '0' || (begin[1] != 'x' && begin[1] != 'X')) {
                return false;
            }
            const auto result = std::from_chars(begin + 2, end, mask, 16);
            if (result.ec != std::errc() || result.ptr != end) return false;
            if (value != nullptr) *value = mask;
            return true;
        }
        case Kind::Number: {
            // A yes from the quick check settles it; anything else goes through the full parse, so
            // a text it cannot vouch for is not refused for that.
            if (value == nullptr && SurelyANumber<double>(begin, end)) return true;
            double read = 0.0;
            const auto result = std::from_chars(begin, end, read);
            const bool whole = result.ec == std::errc() && result.ptr == end;
            // The caller's value is written only on success; a refused text leaves it as it was.
            if (whole && value != nullptr) *value = read;
            return whole;
        }
    }
    return false;
}

}  // namespace

bool ReadRecordValue(std::size_t i, std::string_view text, double& value) {
    return Read(i, text, &value);
}

bool IsRecordValue(std::size_t i, std::string_view text) { return Read(i, text, nullptr); }

std::string RecordValueKind(std::size_t i) {
    const Field field = FieldOf(i);
    switch (field.kind) {
        case Kind::Integer:
            return "an integer from " + std::to_string(field.least) + " to " +
                   std::to_string(field.most);
        case Kind::Mask: return "a mask such as 0x6036";
        case Kind::Number: break;
    }
    return "a number";
}

std::string RecordValueText(std::size_t i, double value) {
    char text[32];
    switch (KindOf(i)) {
        case Kind::Integer:
            return std::to_string(static_cast<int64_t>(value));
        case Kind::Mask:
            // Padded to at least four digits, not cut to them: 10 gives 0x000A and 0x12345 keeps
            // all five.
            std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(value));
            return text;
        case Kind::Number:
            break;
    }
    // Without a precision, to_chars writes the shortest text that reads back as the same double.
    // That is at most 24 characters, so it fits the buffer and the error code needs no check.
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

bool SameValue(double a, double b) {
    // NaNs of one sign may differ in payload bits, so they are settled before the bits are
    // compared.
    if (std::isnan(a) && std::isnan(b)) return std::signbit(a) == std::signbit(b);
    uint64_t bitsA = 0;
    uint64_t bitsB = 0;
    // The bits are compared because == would call 0 and -0 equal, though their texts differ.
    std::memcpy(&bitsA, &a, sizeof a);
    std::memcpy(&bitsB, &b, sizeof b);
    return bitsA == bitsB;
}

}  // namespace host
