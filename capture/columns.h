// The capture file's columns, one table, and the text of a row. Every answer is written in the
// shortest form that reads back to the same bits (a NaN other than nan and -nan with all its
// bits), so that a replay answers exactly what the host answered; the record's columns decode
// it as the bench's motion recorder does, so that the two files compare field by field.
#pragma once

#include <cstddef>
#include <cstdint>

#include "capture/captured_frame.h"

namespace orrindale {

// Room for the longest row: two names of 260 bytes with every byte a quote (1044 bytes quoted),
// and 67 numbers of at most 24 characters with their commas. Rows are written into buffers of
// this size.
constexpr std::size_t kMaxRowBytes = 4096;

// The header row, with its line feed; at most kMaxRowBytes.
std::size_t FormatHeader(char* out);

// One row for frame, with its line feed. ticksPerSecond turns the times into nanoseconds.
// catchUp: the row is a catch-up row (capture/catch_up.h), which has no times.
std::size_t FormatRow(const CapturedFrame& frame, int64_t ticksPerSecond, char* out,
                      bool catchUp = false);

}  // namespace orrindale
