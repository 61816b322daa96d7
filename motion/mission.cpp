#include "motion/mission.h"

#include <string>

#include "capture/capture.h"
#include "motion/link.h"
#include "settings/settings.h"

namespace orrindale {

static_assert(std::char_traits<char>::length(kApplicationId) == 32, "the identifier is 32 chars");

int32_t OnMissionStart() {
    if (CaptureOn()) CountMissionStart();
    const Json::Value* vendor = ReloadSettingsForMission();
    if (vendor == nullptr) return 0;
    const PlatformSettings& settings = GetPlatformSettings();
    if (!settings.connected) return 0;
    SetAppID(settings.link, kApplicationId);
    const std::string profile = MotionProfileName(*vendor);
    ActivateProfile(settings.link, profile.c_str());
    BeginMotionControl(settings.link);
    return 0;
}

}  // namespace orrindale
