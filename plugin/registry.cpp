// The catalogue of host APIs and the construction of the one Pellix.
#include "plugin/registry.h"

#include <cstddef>
#include <utility>

namespace orrindale {
namespace {

template <typename Api, Api* Pellix::*Field>
void** FieldOf(Pellix& registry) {
    // The manager fills an API pointer through void**, as its C signature says.
    return reinterpret_cast<void**>(&(registry.*Field));
}

}  // namespace

#define ORRINDALE_API(name, version, type, needed) \
    { #name, version, AllocationType::type, needed, &FieldOf<::name, &Pellix::name> }

// Name, version, how it is obtained, whether the sampler needs it.
const ApiEntry kApiCatalogue[12] = {
    ORRINDALE_API(TransformationAspectAPI, 3, Request, true),
    ORRINDALE_API(PlatformAspectAPI, 3, Request, true),
    ORRINDALE_API(MissionAPI, 2, Request, true),
    ORRINDALE_API(LifeformAspectAPI, 1, Request, true),
    ORRINDALE_API(LogAPI, 1, Allocate, false),
    ORRINDALE_API(IMGuiAPI, 1, Request, false),
    ORRINDALE_API(WorldAPI, 3, Request, true),
    ORRINDALE_API(EnvironmentAPI, 3, Request, false),
    ORRINDALE_API(ComponentAPI, 6, Proxy, false),
    ORRINDALE_API(ApplicationListenerAPI, 1, Proxy, false),
    ORRINDALE_API(MissionListenerAPI, 2, Proxy, false),
    ORRINDALE_API(DebugUIListenerAPI, 2, Proxy, false),
};
#undef ORRINDALE_API

namespace {

template <std::size_t I>
void RequestEntry() {
    Pellix& registry = Pellix::Instance();
    const ApiEntry& entry = kApiCatalogue[I];
    registry.ObtainAPI(entry.name, entry.version, entry.field(registry), entry.type);
}

template <std::size_t I>
void ClearEntry() {
    Pellix& registry = Pellix::Instance();
    *kApiCatalogue[I].field(registry) = nullptr;
}

template <std::size_t... I>
void FillLists(std::vector<void (*)()>& requests, std::vector<void (*)()>& clears,
               std::index_sequence<I...>) {
    ((requests.push_back(&RequestEntry<I>), clears.push_back(&ClearEntry<I>)), ...);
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
