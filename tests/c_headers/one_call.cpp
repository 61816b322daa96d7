// The two outer boundaries each define ORRINDALE_CALL, so that each header stands alone; a host
// or a library built against both must get one convention. Each header's definition is taken
// with the other's out of the way, and the two must read alike, on every target.
#include "plugin/host_api.h"

#define ORRINDALE_TEXT_OF(x) #x
#define ORRINDALE_EXPANDED(x) ORRINDALE_TEXT_OF(x)
constexpr char kHostCall[] = ORRINDALE_EXPANDED(ORRINDALE_CALL);
#undef ORRINDALE_CALL

#include "motion/motion_api.h"

constexpr char kMotionCall[] = ORRINDALE_EXPANDED(ORRINDALE_CALL);

namespace {

constexpr bool Same(const char* a, const char* b) {
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

static_assert(Same(kHostCall, kMotionCall),
              "host_api.h and motion_api.h define ORRINDALE_CALL alike");

}  // namespace
