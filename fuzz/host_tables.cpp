// The fuzz host's tables: every operation of every host API that the component may call checks
// when and how it is called, then answers from the fuzzer's script or the plain drive.
#include <cstring>

#include "host.h"

namespace fuzzing {

// Fills the tables of the seven host APIs with captureless lambdas, which convert to plain
// function pointers and therefore keep their state in Tables(), Host() and the script. A call
// first goes through the check for its kind (Log, Query, Gui or Row), then has its arguments
// checked, and only then draws an answer. Those draws consume the script in sequence, so
// reordering them, or adding one, changes what a saved input means. Most queries draw their result
// first and let Reply decide whether the outputs are written.
void FillHostTables() {
    HostTables& t = Tables();
    t.log.slot0 = [](LogAPI*) -> int32_t { Log(""); return Result(0); };
    t.log.slot4 = [](LogAPI*) -> int32_t { Log(""); return Result(0); };
    t.log.setLogName = [](LogAPI*, const char* text) -> int32_t { Log(text); return Result(0); };
    t.log.openLogFile = [](LogAPI*, const char* text, int32_t) -> int32_t { Log(text); return Result(0); };
    t.log.logWarning = [](LogAPI*, const char* text) -> int32_t { Log(text); return Result(0); };
    t.log.logError = [](LogAPI*, const char* text) -> int32_t { Log(text); return Result(0); };
    t.log.logInfo = [](LogAPI*, const char* text) -> int32_t { Log(text); return Result(0); };

    // Does without Reply: the output is written whatever result is returned, so a failing call
    // still changes the caller's variable.
    t.mission.getPauseState = [](int32_t* paused) -> int32_t {
        Query(fake::kMission);
        Check(paused != nullptr, "GetPauseState without a pointer");
        *paused = Integer(0);
        return Result(0);
    };
    t.mission.getPlayer = [](ObjectId* player) -> int32_t {
        Query(fake::kMission);
        Check(player != nullptr, "GetPlayer without a pointer");
        // Drawn once and kept, because the success test and the returned value must agree; a
        // second Result call could consume more script and give another number. With a result of
        // 5, Reply writes the id only if WritesOnFailure says so, and returns 5 either way.
        const int32_t result = Result(0);
        return Reply(result == 0, result, [=] { *player = Id(ObjectId{1, 101}); });
    };
    t.lifeform.getVehicle = [](ObjectId, ObjectId* vehicle, uint64_t* unused) -> int32_t {
        Query(fake::kLifeform);
        Check(vehicle != nullptr && unused != nullptr, "GetVehicle without its pointers");
        const int32_t result = Result(0);
        return Reply(result == 0, result, [=] {
            *vehicle = Id(ObjectId{2, 202});
            *unused = static_cast<uint64_t>(Integer(0));
        });
    };
    t.platform.getEngineRunning = [](ObjectId, int32_t* running) -> int32_t {
        Query(fake::kPlatform);
        Check(running != nullptr, "GetEngineRunning without a pointer");
        const int32_t result = Result(0);
        return Reply(result == 0, result, [=] { *running = Integer(1); });
    };
    t.platform.getEngineRpm = [](ObjectId, float* rpm) -> int32_t {
        Query(fake::kPlatform);
        Check(rpm != nullptr, "GetEngineRpm without a pointer");
        const int32_t result = Result(0);
        return Reply(result == 0, result, [=] { *rpm = Single(2400.5f); });
    };
    t.transformation.getVelocity = [](ObjectId, float* xyz) -> int32_t {
        Query(fake::kTransformation);
        Check(xyz != nullptr, "GetVelocity without a pointer");
        const int32_t result = Result(0);
        return Reply(result == 0, result, [=] {
            // The first component grows with the frame count, 10.0 at frame 0 and 11.0 at frame
            // 10, so that successive plain frames differ; the other two stay constant.
            const float plain[3] = {10.0f + 0.1f * static_cast<float>(Host().frame), 0.5f, -2.0f};
            // Each component is drawn by itself, so one vector can mix ordinary and extreme
            // values, or turn plain partway through when the script runs out.
            for (int i = 0; i < 3; ++i) xyz[i] = Single(plain[i]);
        });
    };
    t.transformation.getOrientation = [](ObjectId, double* ypr) -> int32_t {
        Query(fake::kTransformation);
        Check(ypr != nullptr, "GetOrientation without a pointer");
        const int32_t result = Result(0);
        return Reply(result == 0, result, [=] {
            // Only the first angle turns in the plain drive; the other two are fixed.
            const double plain[3] = {PlainAngle(27.0), 1.5, -0.5};
            for (int i = 0; i < 3; ++i) ypr[i] = Real(plain[i]);
        });
    };
    t.transformation.getPosition = [](ObjectId, double* xyz) -> int32_t {
        Query(fake::kTransformation);
        Check(xyz != nullptr, "GetPosition without a pointer");
        const int32_t result = Result(0);
        return Reply(result == 0, result, [=] {
            const double plain[3] = {1000.0 + Host().frame, 2000.0, 15.0};
            for (int i = 0; i < 3; ++i) xyz[i] = Real(plain[i]);
        });
    };
    t.world.convertPosition = [](Position3d position, double* metres) -> int32_t {
        Query(fake::kWorld);
        Check(metres != nullptr, "ConvertPosition without a pointer");
        const int32_t result = Result(0);
        return Reply(result == 0, result, [=] {
            // The plain position of frame 0, (1000, 2000, 15), becomes (10, 20, 15): x and y are
            // divided by 100 while z passes through unchanged.
            const double plain[3] = {position.x / 100.0, position.y / 100.0, position.z};
            for (int i = 0; i < 3; ++i) metres[i] = Real(plain[i]);
        });
    };
    t.environment.getSurfaceMaterial = [](double, double, char* name, uint8_t* a, uint8_t* b) -> int32_t {
        Query(fake::kEnvironment);
        Check(name != nullptr && a != nullptr && b != nullptr, "GetSurfaceMaterial without its pointers");
        // The two bytes are inputs here: the caller must set them before every call, and this
        // operation reads them without writing anything back.
        Check(*a == 20 && *b == 22, "GetSurfaceMaterial's two bytes do not hold 20 and 22");
        // Success is nonzero here, the reverse of the queries above, so the plain answer is 1 and
        // a result of 0 counts as failure.
        const int32_t result = Result(1);
        // The name is passed as a bare pointer without a size, so the caller's buffer must have
        // room for the longest name that WriteMaterial can produce.
        return Reply(result != 0, result, [=] { WriteMaterial(name); });
    };

    t.gui.addToggle = [](const char* label, int32_t* value, int32_t* word) -> int32_t {
        Gui();
        Check(!Host().inWindow, "AddToggle inside the window");
        CheckText(label, "AddToggle without a label");
        Check(value != nullptr && word != nullptr, "AddToggle without its pointers");
        // The word must be 0 on entry to each call; it is only read here.
        Check(*word == 0, "AddToggle's word is not 0");
        FuzzedDataProvider* s = Script();
        if (s == nullptr) {
            *value = 1;
        } else {
            // A pick of 0 leaves the value as the caller had it, as when the user touches nothing.
            // A pick of 3 stores any 32-bit number, so callers cannot count on 0 or 1; if the pick
            // used the last byte, the provider returns the type's minimum, -2147483648.
            switch (s->ConsumeIntegralInRange<int>(0, 3)) {
                case 1: *value = 0; break;
                case 2: *value = 1; break;
                case 3: *value = s->ConsumeIntegral<int32_t>(); break;
                default: break;
            }
        }
        return Result(0);
    };
    t.gui.beginWindow = [](const char* title, int32_t, int32_t* open, int32_t* result) -> int32_t {
        Gui();
        Check(!Host().inWindow, "BeginWindow before the EndWindow of the window before");
        CheckText(title, "BeginWindow without a title");
        Check(open != nullptr && result != nullptr, "BeginWindow without its pointers");
        // Set before any answer is drawn and whatever is returned, so an EndWindow is owed even
        // when the call answers 0 or the window was closed.
        Host().inWindow = true;
        FuzzedDataProvider* s = Script();
        // With no script the test stops before drawing, so the plain drive leaves the window open.
        if (s != nullptr && s->ConsumeBool()) *open = 0;  // the user closed it
        *result = Integer(1);
        return Result(1);
    };
    t.gui.endWindow = []() -> int32_t {
        Gui();
        Check(Host().inWindow, "EndWindow without BeginWindow");
        // Cleared only after the check above, so a second EndWindow in a row is a breach, and the
        // next BeginWindow is allowed again.
        Host().inWindow = false;
        return Result(0);
    };
    t.gui.addSeparator = []() -> int32_t { Row(); return Result(0); };
    t.gui.addText = [](const char* text) -> int32_t {
        Row();
        CheckText(text, "AddText without a text");
        return Result(0);
    };
    t.gui.addColoredText = [](const float* rgba, const char* text) -> int32_t {
        Row();
        Check(rgba != nullptr, "AddColoredText without a colour");
        for (int i = 0; i < 4; ++i) (void)rgba[i];
        CheckText(text, "AddColoredText without a text");
        return Result(0);
    };
    t.gui.addBoolValue = [](const char* label, bool) -> int32_t {
        Row();
        CheckText(label, "AddBoolValue without a label");
        return Result(0);
    };
    // The format is compared by content, not by pointer, and the null test comes first because
    // strcmp must not be given null. Even a harmless variant such as %.1f is a breach, so a new
    // format has to be added to this check.
    t.gui.addFloatValue = [](const char* label, float, const char* format) -> int32_t {
        Row();
        CheckText(label, "AddFloatValue without a label");
        // The host hands the format to printf with one float: anything else is a hazard there.
        Check(format != nullptr && (std::strcmp(format, "%.0f") == 0 || std::strcmp(format, "%.2f") == 0),
              "AddFloatValue with a format other than %.0f and %.2f");
        return Result(0);
    };
}

}  // namespace fuzzing
