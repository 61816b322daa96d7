// The catalogue of host APIs and the construction of the one Pellix.
#include "plugin/registry.h"

#include <cstddef>
#include <iterator>
#include <utility>

namespace orrindale {
namespace {

// A field of the registry as the void** through which the manager fills it, as its C signature
// says.
template <auto Field>
void** FieldOf(Pellix& registry) {
    return reinterpret_cast<void**>(&(registry.*Field));
}

}  // namespace

// Name, version, how it is obtained, whether the sampler needs it, its field; in the order of
// requests. The name is the field's, as text.
const ApiEntry kApiCatalogue[12] = {
    {"TransformationAspectAPI", kTransformationAspectApiVersion, AllocationType::Request, true,
     &FieldOf<&Pellix::TransformationAspectAPI>},
    {"PlatformAspectAPI", kPlatformAspectApiVersion, AllocationType::Request, true,
     &FieldOf<&Pellix::PlatformAspectAPI>},
    {"MissionAPI", kMissionApiVersion, AllocationType::Request, true,
     &FieldOf<&Pellix::MissionAPI>},
    {"LifeformAspectAPI", kLifeformAspectApiVersion, AllocationType::Request, true,
     &FieldOf<&Pellix::LifeformAspectAPI>},
    {"LogAPI", kLogApiVersion, AllocationType::Allocate, false, &FieldOf<&Pellix::LogAPI>},
    {"IMGuiAPI", kIMGuiApiVersion, AllocationType::Request, false, &FieldOf<&Pellix::IMGuiAPI>},
    {"WorldAPI", kWorldApiVersion, AllocationType::Request, true, &FieldOf<&Pellix::WorldAPI>},
    {"EnvironmentAPI", kEnvironmentApiVersion, AllocationType::Request, false,
     &FieldOf<&Pellix::EnvironmentAPI>},
    {kComponentApiName, kComponentApiVersion, AllocationType::Proxy, false,
     &FieldOf<&Pellix::ComponentAPI>},
    {kApplicationListenerApiName, kApplicationListenerApiVersion, AllocationType::Proxy, false,
     &FieldOf<&Pellix::ApplicationListenerAPI>},
    {kMissionListenerApiName, kMissionListenerApiVersion, AllocationType::Proxy, false,
     &FieldOf<&Pellix::MissionListenerAPI>},
    {kDebugUIListenerApiName, kDebugUIListenerApiVersion, AllocationType::Proxy, false,
     &FieldOf<&Pellix::DebugUIListenerAPI>},
};

namespace {

// Row I's functions for the request and clear lists, which take functions without arguments:
// one instance of each template per row.
template <std::size_t I>
void RequestApi() {
    const ApiEntry& api = kApiCatalogue[I];
    Pellix& registry = Pellix::Instance();
    registry.ObtainAPI(api.name, api.version, api.field(registry), api.type);
}

template <std::size_t I>
void ClearApi() {
    *kApiCatalogue[I].field(Pellix::Instance()) = nullptr;
}

// Row by row, first to last: its request function, then its clear function.
template <std::size_t... I>
void FillLists(std::vector<void (*)()>& requests, std::vector<void (*)()>& clears,
               std::index_sequence<I...>) {
    ((requests.push_back(&RequestApi<I>), clears.push_back(&ClearApi<I>)), ...);
}

}  // namespace

Pellix::Pellix() {
    FillLists(RequestList(), ClearList(), std::make_index_sequence<std::size(kApiCatalogue)>());
}

Pellix& Pellix::Instance() {
    static Pellix instance;
    return instance;
}

}  // namespace orrindale
