// A record the plug-in sent, from "state" on, as the numbers it holds. A capture and the
// recorder each write records as text; the replay reads both back into values, compares those,
// and writes a value as text again only where it reports one.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "tools/motion-recorder/recording.h"

namespace host {

// Field i is the recorder's column recording::kFirstRecordColumn + i. Every field fits a double
// exactly: the integers are at most 32 bits wide and the floats are widened.
using RecordValues = std::array<double, recording::kRecordColumnCount>;

// Reads the text of field i, blanks around it allowed, as the recorder writes it: an integer
// within the range of the field's type, the mask as 0x and hex digits, or a number as from_chars
// reads it (nan, -nan and inf among them); an integer or a number may also have a plus sign.
// False when the text is none of what the field takes.
bool ReadRecordValue(std::size_t i, std::string_view text, double& value);
// Whether ReadRecordValue would read the text, found without its value where that costs less.
bool IsRecordValue(std::size_t i, std::string_view text);

// What field i takes, for a message: "an integer from 0 to 255", "a mask such as 0x6036", "a
// number".
std::string RecordValueKind(std::size_t i);

// Field i's value as the recorder writes it.
std::string RecordValueText(std::size_t i, double value);

// Whether two values are the same: the same bits, or two NaNs of the same sign (the texts keep
// a NaN's sign, not its payload). -0 and 0 differ.
bool SameValue(double a, double b);

}  // namespace host
