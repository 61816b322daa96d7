// The bytes on the wire: includes nothing of the tree.
#pragma once

#include <cstdint>
