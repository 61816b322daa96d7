/*
 * KeepRecord is a free function, so what it receives lives in file-level state: the constructor
 * resets the counts and points the platform settings at link_, sends then land in that state, and
 * the accessors read it back.
 */
#include "support/keeping_link.h"

#include <cstring>

#include "settings/settings.h"
#include "support/record_bytes.h"

namespace fake {
namespace {

TelemetryRecord gSent[KeepingLink::kMaxSends];
int gSends = 0;
int gForeignSends = 0;
int gInstance = 0;

bool KeepRecord(void* instance, const TelemetryRecord* record) {
    if (instance != &gInstance || record == nullptr) {
        ++gForeignSends;
        return false;
    }
    // With 257 sends Sends() gives 257, but the last record kept is Sent(255).
    if (gSends < KeepingLink::kMaxSends) gSent[gSends] = *record;
    ++gSends;
    return true;
}

}  // namespace

KeepingLink::KeepingLink(bool connected) {
    std::memset(&link_, 0, sizeof link_);
    link_.sendTelemetry = KeepRecord;
    link_.instance = &gInstance;
    orrindale::PlatformSettings& settings = orrindale::GetPlatformSettings();
    settings.connected = connected;
    settings.link = &link_;
    settings.surfaceFlag = settings.velocityFlag = settings.hssFlag = true;
    // gSent keeps its old records; only indexes below gSends belong to this object.
    gSends = 0;
    gForeignSends = 0;
}

KeepingLink::~KeepingLink() {
    orrindale::GetPlatformSettings().connected = false;
    orrindale::GetPlatformSettings().link = nullptr;
}

int KeepingLink::Sends() const { return gSends; }

// Unchecked: i must be below both Sends() and kMaxSends.
const TelemetryRecord& KeepingLink::Sent(int i) const { return gSent[i]; }

int KeepingLink::ForeignSends() const { return gForeignSends; }

std::vector<std::string> KeepingLink::Texts() const {
    std::vector<std::string> texts;
    for (int i = 0; i < gSends && i < kMaxSends; ++i) texts.push_back(RecordText(gSent[i]));
    return texts;
}

}  // namespace fake
