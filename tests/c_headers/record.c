/* record.h as a C translation unit of its own: it must compile as C11 with every warning on,
 * leave none of its helpers defined, and give its table of fields to a C reader. */
#include "telemetry/record.h"

#ifdef ORRINDALE_RECORD_STATIC_ASSERT
#error "record.h leaves its helper defined"
#endif

/* The zero stretches as a C reader would list them from the table. */
#define AS_C_NONE(field, byte, size)
#define AS_C_VALUE(field, byte, size, kind, column)
#define AS_C_ZERO(field, byte, size) {byte, size},
static const struct {
    int byte, size;
} kZeroStretches[] = {ORRINDALE_RECORD_FIELDS(AS_C_NONE, AS_C_VALUE, AS_C_ZERO)};
_Static_assert(sizeof kZeroStretches / sizeof kZeroStretches[0] == 5, "five zero stretches");
