// Resets the application's state: the one file of lib/ that its row lets include app/.
#include "app/state.h"
#include "lib/sample.h"
