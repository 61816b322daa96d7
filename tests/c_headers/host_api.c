/* host_api.h as a C translation unit of its own: it must compile as C11 with every warning on,
 * and leave none of its helpers defined. */
#include "plugin/host_api.h"

#if defined(ORRINDALE_STATIC_ASSERT) || defined(ORRINDALE_ALIGNOF)
#error "host_api.h leaves its helpers defined"
#endif
