// Numbers as the host writes them: the value of an AddFloatValue row as a host shows it (the
// plug-in's printf format applied to the value, once the host has made sure that the format takes
// exactly one double; shared by every debug interface, so that the journal and the picture show
// the same text), and the host's clock in its files and its log.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

namespace host {

// A printf format that takes exactly one double: text, "%%", and one conversion f F e E g G a A
// with flags, width and precision but no '*' and no length modifier.
inline bool OneFloatConversion(const char* format) {
    int conversions = 0;
    for (const char* p = format; *p != 0; ++p) {
        if (*p != '%') continue;
        ++p;
        if (*p == '%') continue;
        while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0') ++p;
        while (*p >= '0' && *p <= '9') ++p;
        if (*p == '.') {
            ++p;
            while (*p >= '0' && *p <= '9') ++p;
        }
        switch (*p) {
            case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A':
                ++conversions;
                break;
            default:
                return false;
        }
    }
    return conversions == 1;
}

// Writes value in format into text; a null format or one that OneFloatConversion refuses gives
// "%g" instead, and false.
inline bool FormatFloat(char* text, std::size_t size, const char* format, float value) {
    const bool usable = format != nullptr && OneFloatConversion(format);
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
    std::snprintf(text, size, usable ? format : "%g", static_cast<double>(value));
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
    return usable;
}

// The host's clock in seconds as "%.6f" writes it into 32 bytes, made without the printf family:
// the same text to the byte, cut at 31 characters as that was. A replay writes each frame's
// clock twice (where the host is, and send-times.csv): the last one made is made once.
inline const std::string& ClockText(double seconds) {
    static double last = 0.0;
    static std::string text = "0.000000";
    if (std::memcmp(&last, &seconds, sizeof seconds) == 0) return text;
    char buffer[512];  // the longest double in fixed notation with six decimals fits
    const std::to_chars_result end =
        std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 6);
    const std::size_t length = end.ec == std::errc() ? static_cast<std::size_t>(end.ptr - buffer) : 0;
    text.assign(buffer, length < 31 ? length : 31);
    last = seconds;
    return text;
}

}  // namespace host
