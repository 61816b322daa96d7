// The library's two exported entry points, under the undecorated names the host looks up.
#pragma once

#include <cstdint>

#include "plugin/host_api.h"

#ifdef _WIN32
#define ORRINDALE_EXPORT extern "C" __declspec(dllexport)
#else
#define ORRINDALE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// Registers the component, application listener, debug UI listener and mission listener tables
// with registerApi, in that order, and answers the last registration's result. -1 without a
// registration function, and -1 when the registration function throws: nothing escapes.
ORRINDALE_EXPORT int32_t ORRINDALE_CALL RegisterAPI_v6(RegisterFn registerApi);

// The loader's notification; there is no work for it, whatever the reason. Always 1 (TRUE).
ORRINDALE_EXPORT int32_t DllMain(void* module, uint32_t reason, void* reserved);
