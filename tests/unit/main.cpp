// The unit tests' main: GoogleTest's, plus a return to the state at load after every test, so
// that the binary passes however it is run (CTest runs each test in a process of its own; an IDE
// or --gtest_filter runs many in one). The product never resets dummy mode or the window flag;
// only this test build does, between tests.
#include <gtest/gtest.h>

#include <json/json.h>

#include "component/component.h"
#include "motion/link.h"
#include "plugin/component_path.h"
#include "plugin/registry.h"
#include "settings/settings.h"
#include "telemetry/sample.h"
#include "ui/window.h"

namespace {

// Everything process-wide that a test may leave behind, as the library has it at load. Run
// after a test rather than before, so that each process's first test still meets the objects
// before their first use.
class StateAtLoad : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo&) override {
        using namespace orrindale;
        PlatformSettings& settings = GetPlatformSettings();
        DestroyMotionLink(settings.link);
        settings = PlatformSettings{};
        // With no manager the registry asks nothing of anyone and forgets every pointer.
        Pellix& registry = Pellix::Instance();
        registry.RequestAll(nullptr, nullptr);
        registry.ReleaseAll();
        DummyMode() = 0;
        WindowOpen() = 0;
        MotionSample& sample = GetMotionSample();
        sample = MotionSample{};
        sample.paused = 1;
        SettingsDocument() = Json::Value();
        ComponentPath().clear();
    }
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new StateAtLoad);
    return RUN_ALL_TESTS();
}
