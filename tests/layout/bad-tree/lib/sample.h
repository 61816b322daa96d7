// A sample, over the wire's bytes; the include is found beside this file.
#pragma once

#include "wire.h"
