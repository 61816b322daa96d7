// A filter of samples, which reaches up into the application.
#include "lib/sample.h"
#include "app/state.h"
