// A component started over a FakeHost, with its own folder for settings.json, shut down again
// with the object.
#pragma once

#include <set>
#include <string>

#include "support/environment.h"
#include "support/fake_host.h"

namespace fake {

class StartedComponent {
public:
    // Writes settings (unless empty) into the component's folder, starts the component with the
    // APIs in denied refused, and clears the host's journals of what start-up did.
    explicit StartedComponent(const std::string& settings = "", std::set<std::string> denied = {});
    ~StartedComponent();
    StartedComponent(const StartedComponent&) = delete;
    StartedComponent& operator=(const StartedComponent&) = delete;

    // Shuts the component down now; the destructor then does nothing more.
    void Shutdown();

    FakeHost host;
    ScratchFolder folder;

private:
    bool running_ = false;
};

}  // namespace fake
