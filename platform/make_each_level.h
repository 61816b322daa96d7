// The walk over a path's levels that MakeFolders makes on both sides, from the root down. It
// runs on the platform's own text (bytes on POSIX, UTF-16 on Windows): there the split comes
// after the conversion, since a double-byte character of an ANSI code page such as 932 may end
// in the byte of a backslash.
#pragma once

#include <string>

#include "platform/platform.h"

namespace platform {

// makeOne(level) makes one level and says how it went; an existing folder is success.
template <typename Char, typename IsSeparator, typename MakeOne>
FileError MakeEachLevel(const std::basic_string<Char>& path, IsSeparator isSeparator,
                        MakeOne makeOne) {
    FileError first = FileError::None;  // the first level that could not be made
    FileError last = FileError::None;
    for (std::size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && !isSeparator(path[i])) continue;
        // A root, a doubled separator or a drive ("C:") is no level of its own.
        if (isSeparator(path[i - 1]) || path[i - 1] == static_cast<Char>(':')) continue;
        last = makeOne(path.substr(0, i));
        if (first == FileError::None) first = last;
    }
    if (last == FileError::Missing && first != FileError::None) return first;
    return last;
}

}  // namespace platform
