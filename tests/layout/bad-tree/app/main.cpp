// The application: its state, found beside this file, and the library from the root.
#include "state.h"

#include "lib/wire.h"
