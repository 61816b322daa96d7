/* record.h as a C translation unit of its own: it must compile as C11 with every warning on. */
#include "telemetry/record.h"
