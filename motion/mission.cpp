// The start of motion control at each mission start: the settings read again, then the three
// library calls in their order.
#include "motion/mission.h"

#include <string>

#include "capture/capture.h"
#include "motion/link.h"
#include "settings/settings.h"

namespace orrindale {

static_assert(std::char_traits<char>::length(kApplicationId) == 32, "the identifier is 32 chars");

int32_t OnMissionStart() {
    if (CaptureOn()) CountMissionStart();
    if (!ReloadSettingsForMission()) return 0;
    const PlatformSettings& settings = GetPlatformSettings();
    if (!settings.connected) return 0;
    SetAppID(settings.link, kApplicationId);
    const std::string profile = MotionProfileName();
    ActivateProfile(settings.link, profile.c_str());
    BeginMotionControl(settings.link);
    return 0;
}

}  // namespace orrindale
