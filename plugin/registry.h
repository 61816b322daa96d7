// The host API registry: one Pellix holds every host API pointer, the manager and the proxy
// handle. A null API pointer means the API is not available; every caller reads the pointer at
// the moment it calls through it.
#pragma once

#include <cstdint>
#include <vector>

#include "plugin/host_api.h"

namespace orrindale {

enum class AllocationType : int32_t {
    Request = 0,   // RequestAPI
    Allocate = 1,  // AllocateAPI, released again at shutdown
    Proxy = 3,     // RequestProxyAPI with the proxy handle
};

// The request machinery, shared by any registry over a manager with APIManager_v6's slots.
// Derived is the registry class with a static Instance(); the request and clear lists hold one
// function per API and are filled once, by Derived's constructor.
//
// This is the host's fixed shape, not a design of ours to improve: the host's interface fixes
// APIHelper<Pellix, APIManager_v6> with its two parameters, its fields in this order and its one
// virtual operation, and the two class-wide lists of functions without arguments or result.
// Keep them as they are; what fills the lists is ours (registry.cpp).
template <typename Derived, typename Manager>
class APIHelper {
public:
    using ListEntry = void (*)();

    virtual ~APIHelper() = default;

    // Obtains one API into *api. With no manager nothing changes; otherwise *api is nulled and
    // then left as the manager leaves it. Reports nothing: start-up reports what it needs.
    void ObtainAPI(const char* name, int32_t version, void** api, AllocationType type) {
        if (manager_ == nullptr || api == nullptr) return;
        *api = nullptr;
        switch (type) {
            case AllocationType::Request:
                if (manager_->requestAPI != nullptr) manager_->requestAPI(name, version, api);
                break;
            case AllocationType::Allocate:
                if (manager_->allocateAPI != nullptr &&
                    manager_->allocateAPI(name, version, api) >= 0) {
                    allocated_.push_back(*api);
                }
                break;
            case AllocationType::Proxy:
                if (proxy_ != nullptr && manager_->requestProxyAPI != nullptr) {
                    manager_->requestProxyAPI(name, version, proxy_, api);
                }
                break;
            default:
                break;
        }
    }

    // Stores the manager and proxy untested, then runs the request list first to last.
    void RequestAll(Manager* manager, void* proxy) {
        manager_ = manager;
        proxy_ = proxy;
        for (ListEntry request : RequestList()) request();
    }

    // Releases what was allocated, first to last, then nulls every API pointer. The manager and
    // proxy stay as they are.
    void ReleaseAll() {
        if (manager_ != nullptr) {
            for (void* entry : allocated_) {
                void* api = entry;
                // Read anew for each entry: the host may be tearing itself down.
                if (manager_ != nullptr && manager_->releaseAPI != nullptr) {
                    manager_->releaseAPI(&api);
                }
            }
        }
        allocated_.clear();
        for (ListEntry clear : ClearList()) clear();
    }

    const std::vector<void*>& Allocated() const { return allocated_; }
    Manager* GetManager() const { return manager_; }
    void* GetProxy() const { return proxy_; }

protected:
    static std::vector<ListEntry>& RequestList() {
        static std::vector<ListEntry> list;
        return list;
    }
    static std::vector<ListEntry>& ClearList() {
        static std::vector<ListEntry> list;
        return list;
    }

private:
    std::vector<void*> allocated_;
    Manager* manager_ = nullptr;
    void* proxy_ = nullptr;
};

// The one registry of the process. Each field is named after its API's type because that name is
// also the text the host's manager knows the API by: the catalogue passes the field's name.
class Pellix : public APIHelper<Pellix, APIManager_v6> {
public:
    // Created on first call, safely against concurrent first calls; lives until unload.
    static Pellix& Instance();

    ~Pellix() override = default;

    ::TransformationAspectAPI* TransformationAspectAPI = nullptr;
    ::PlatformAspectAPI* PlatformAspectAPI = nullptr;
    ::MissionAPI* MissionAPI = nullptr;
    ::LifeformAspectAPI* LifeformAspectAPI = nullptr;
    ::LogAPI* LogAPI = nullptr;
    ::IMGuiAPI* IMGuiAPI = nullptr;
    ::WorldAPI* WorldAPI = nullptr;
    ::EnvironmentAPI* EnvironmentAPI = nullptr;
    ::ComponentAPI* ComponentAPI = nullptr;
    ::ApplicationListenerAPI* ApplicationListenerAPI = nullptr;
    ::MissionListenerAPI* MissionListenerAPI = nullptr;
    ::DebugUIListenerAPI* DebugUIListenerAPI = nullptr;

private:
    Pellix();
};

// One row of the catalogue: how an API is obtained and where its pointer lives. Row i gives the
// request and clear lists their i-th functions (registry.cpp).
struct ApiEntry {
    const char* name;  // the field's name, which is also the text the manager knows the API by
    int32_t version;
    AllocationType type;
    bool neededBySampler;  // missing at start-up means dummy mode
    void** (*field)(Pellix&);
};

// The twelve host APIs in the order they are requested.
extern const ApiEntry kApiCatalogue[12];

}  // namespace orrindale
