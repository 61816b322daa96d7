/* motion_api.h as a C translation unit of its own: it must compile as C11 with every warning on,
 * and leave none of its helpers defined. */
#include "motion/motion_api.h"

#ifdef ORRINDALE_MOTION_STATIC_ASSERT
#error "motion_api.h leaves its helper defined"
#endif
