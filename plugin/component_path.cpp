/*
 * Callers share and overwrite one string by reference.
 */
#include "plugin/component_path.h"

namespace orrindale {

std::string& ComponentPath() {
    // Constructed on first call, before any use.
    static std::string path;
    return path;
}

}  // namespace orrindale
