// The component path: the folder the host gave through SetComponentPath, with its trailing
// separator. Files of ours are found by appending their name directly.
#pragma once

#include <string>

namespace orrindale {

// The process-wide path text, empty until the host sets it.
std::string& ComponentPath();

}  // namespace orrindale
