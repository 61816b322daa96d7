// The application's state, over a sample.
#pragma once

#include <vector>

#include "lib/sample.h"
