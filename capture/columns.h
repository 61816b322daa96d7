// The capture file's columns, one table, and the text of a row. Every number is written in the
// shortest form that reads back to the same bits, so that a replay answers exactly what the
// host answered; the record's columns decode it as the bench's motion recorder does, so that
// the two files compare field by field.
#pragma once

#include <cstddef>
#include <cstdint>

#include "capture/captured_frame.h"

namespace orrindale {

// The longest row the formatter can write: two names of 259 bytes with every byte a quote,
// and 66 numbers of at most 24 characters. Rows are written into buffers of this size.
constexpr std::size_t kMaxRowBytes = 4096;

// The header row, with its line feed; at most kMaxRowBytes.
std::size_t FormatHeader(char* out);

// One row for frame, with its line feed. ticksPerSecond turns the times into nanoseconds.
std::size_t FormatRow(const CapturedFrame& frame, int64_t ticksPerSecond, char* out);

}  // namespace orrindale
