// Every process-wide record of the component put back as it is when the library is loaded, for
// the test builds that run many cases in one process (the unit tests' main, the fuzz harness
// between inputs). The product itself never resets dummy mode or the window flag.
#pragma once

namespace fake {

// Destroys a link left connected, forgets every host API pointer, the manager and the proxy
// (without a call to any host), and resets dummy mode, the window flag, the sample, the platform
// settings, the settings document, the component path, the frame's stages and the shaping stage. Whoever adds process-wide state to
// the component adds its reset here.
void ReturnToStateAtLoad();

}  // namespace fake
