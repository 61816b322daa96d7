// The catalogue of host APIs and the construction of the one Pellix.
#include "plugin/registry.h"

namespace orrindale {
namespace {

template <typename Api, Api* Pellix::*Field>
void** FieldOf(Pellix& registry) {
    // The manager fills an API pointer through void**, as its C signature says.
    return reinterpret_cast<void**>(&(registry.*Field));
}

}  // namespace

#define ORRINDALE_API(api, version, type, needed)                                             \
    {#api, version, AllocationType::type, needed, &FieldOf<::api, &Pellix::api>,              \
     [] {                                                                                      \
         Pellix& registry = Pellix::Instance();                                                \
         registry.ObtainAPI(#api, version, FieldOf<::api, &Pellix::api>(registry),             \
                            AllocationType::type);                                             \
     },                                                                                        \
     [] { Pellix::Instance().api = nullptr; }}

// Name, version, how it is obtained, whether the sampler needs it; in the order of requests.
const ApiEntry kApiCatalogue[12] = {
    ORRINDALE_API(TransformationAspectAPI, kTransformationAspectApiVersion, Request, true),
    ORRINDALE_API(PlatformAspectAPI, kPlatformAspectApiVersion, Request, true),
    ORRINDALE_API(MissionAPI, kMissionApiVersion, Request, true),
    ORRINDALE_API(LifeformAspectAPI, kLifeformAspectApiVersion, Request, true),
    ORRINDALE_API(LogAPI, kLogApiVersion, Allocate, false),
    ORRINDALE_API(IMGuiAPI, kIMGuiApiVersion, Request, false),
    ORRINDALE_API(WorldAPI, kWorldApiVersion, Request, true),
    ORRINDALE_API(EnvironmentAPI, kEnvironmentApiVersion, Request, false),
    ORRINDALE_API(ComponentAPI, kComponentApiVersion, Proxy, false),
    ORRINDALE_API(ApplicationListenerAPI, kApplicationListenerApiVersion, Proxy, false),
    ORRINDALE_API(MissionListenerAPI, kMissionListenerApiVersion, Proxy, false),
    ORRINDALE_API(DebugUIListenerAPI, kDebugUIListenerApiVersion, Proxy, false),
};
#undef ORRINDALE_API

Pellix::Pellix() {
    for (const ApiEntry& api : kApiCatalogue) {
        RequestList().push_back(api.request);
        ClearList().push_back(api.clear);
    }
}

Pellix& Pellix::Instance() {
    static Pellix instance;
    return instance;
}

}  // namespace orrindale
