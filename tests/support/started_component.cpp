/*
 * Runs the component for one test. Denials, folder path and settings are set before
 * StartComponent, so start-up already meets them; running_ lets an early Shutdown and the
 * destructor share one shutdown.
 */
#include "support/started_component.h"

#include <utility>

#include "component/component.h"
#include "plugin/component_path.h"

namespace fake {

StartedComponent::StartedComponent(const std::string& settings, std::set<std::string> denied) {
    host.denied = std::move(denied);
    orrindale::ComponentPath() = folder.Path();
    if (!settings.empty()) folder.Write(settings);
    orrindale::StartComponent(host.Manager(), host.Proxy());
    running_ = true;
    host.queries.clear();
    host.logLines.clear();
    host.managerCalls.clear();
}

StartedComponent::~StartedComponent() { Shutdown(); }

void StartedComponent::Shutdown() {
    if (running_) orrindale::ShutdownComponent();
    running_ = false;
}

}  // namespace fake
