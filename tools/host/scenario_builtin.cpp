// The built-in scenarios: the default drive, which goes through everything a real drive does,
// and the test signals that motion software offers for checking a rig one axis at a time. Each
// is made a frame at a time, in order, as often as it is read.
//
// The host's frame here: X east, Y north, Z up; yaw is the heading in degrees from north towards
// east, reported in [-180, 180) as hosts do; pitch is positive nose up, roll positive right side
// down. Positions are reported in a map tile frame whose origin lies kTileOrigin from the world
// origin, and WorldAPI's conversion gives metres from the world origin.
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "tools/host/scenario.h"

namespace host {
namespace {

// Makes frame k of a built-in into frame, k counting from 0 in order: a maker keeps what the
// frames before left.
using FrameMaker = std::function<void(std::size_t k, Frame& frame)>;

constexpr double kPi = 3.14159265358979323846;
constexpr double kTileOrigin[3] = {-1500.0, 2300.0, 0.0};

double Radians(double degrees) { return degrees * kPi / 180.0; }

// [-180, 180)
double WrapDegrees(double degrees) { return degrees - 360.0 * std::floor((degrees + 180.0) / 360.0); }

// Moves value towards target with time constant tau over dt: the lag of a real body.
double Lag(double value, double target, double dt, double tau) {
    return value + (target - value) * (1.0 - std::exp(-dt / tau));
}

// A frame of a vehicle that stands with its engine running, the player in it, on asphalt.
Frame StandingFrame(double dt) {
    Frame f;
    f.dt = static_cast<float>(dt);
    f.engineRunning = 1;
    f.rpm = 800.0f;
    f.surface = "zorva_Asphalt";
    return f;
}

void SetPosition(Frame& f, const double world[3]) {
    for (int i = 0; i < 3; ++i) {
        f.worldPosition[i] = world[i];
        f.position[i] = world[i] - kTileOrigin[i];
    }
}

void SetOrientation(Frame& f, double yaw, double pitch, double roll) {
    const double angles[3] = {WrapDegrees(yaw), pitch, roll};
    for (int i = 0; i < 3; ++i) f.vehicleOrientation[i] = f.playerOrientation[i] = angles[i];
}

// ---- The default drive ---------------------------------------------------------------------

// One stretch of the drive, running until `until` seconds of the script's clock.
struct Stretch {
    double until;
    const char* surface;  // null: the surface query finds no name
    double speed;         // m/s the driver aims for
    double yawRate;       // deg/s the driver steers, positive to the right
    bool engine;
    bool inVehicle;
    bool paused;  // the host holds the simulation
    bool zeroDt;  // ... and passes 0 as the frame time
    bool bump;    // a bump at the start of the stretch
};

constexpr bool kOn = true;
constexpr bool kOff = false;

const Stretch kDrive[] = {
    // until  surface               speed  yaw/s  engine inVeh  paused zeroDt bump
    {1.5, "zorva_Asphalt", 0, 0, kOff, kOn, kOff, kOff, kOff},       // parked, engine off
    {3.0, "zorva_Asphalt", 0, 0, kOn, kOn, kOff, kOff, kOff},        // engine started, idling
    {9.0, "zorva_Asphalt", 22, 0, kOn, kOn, kOff, kOff, kOff},       // acceleration
    {15.0, "zorva_Asphalt", 18, 15, kOn, kOn, kOff, kOff, kOff},     // right turn
    {19.0, "zorva_Gravel", 18, 0, kOn, kOn, kOff, kOff, kOff},       // gravel
    {24.0, "zorva_Gravel", 16, -12, kOn, kOn, kOff, kOff, kOff},     // left turn
    {25.5, "zorva_Grass", 14, 0, kOn, kOn, kOff, kOff, kOn},         // a bump onto grass
    {27.5, "zorva_Grass", 14, 0, kOn, kOn, kOff, kOff, kOff},
    {29.5, "zorva_Mud", 10, 0, kOn, kOn, kOff, kOff, kOff},          // mud
    {30.5, nullptr, 10, 0, kOn, kOn, kOff, kOff, kOff},              // no material name
    {33.0, "zorva_Cobblestone", 3, 0, kOn, kOn, kOff, kOff, kOff},   // braking, unknown name
    {34.0, "zorva_Cobblestone", 3, 0, kOn, kOn, kOn, kOff, kOff},    // host pause
    {34.5, "zorva_Cobblestone", 3, 0, kOn, kOn, kOn, kOn, kOff},     // ... with frame time 0
    {40.0, "zorva_Unknown", 10, 25, kOn, kOn, kOff, kOff, kOff},     // turn through south
    {43.0, "zorva_Asphalt", 0, 0, kOn, kOn, kOff, kOff, kOff},       // braking to a stop
    {45.0, "zorva_Asphalt", 0, 0, kOff, kOn, kOff, kOff, kOff},      // engine stopped
    {47.0, "zorva_Asphalt", 0, 0, kOn, kOn, kOff, kOff, kOff},       // engine restarted
    {50.0, "zorva_Asphalt", 10, 0, kOn, kOn, kOff, kOff, kOff},
    {52.0, "zorva_Asphalt", 0, 0, kOn, kOn, kOff, kOff, kOff},       // stop
    {53.0, "zorva_Asphalt", 0, 0, kOn, kOn, kOff, kOff, kOff},
    {56.0, "zorva_Asphalt", 0, 0, kOn, kOff, kOff, kOff, kOff},      // player out of the vehicle
    {60.0, "zorva_Grass", 12, -8, kOn, kOn, kOff, kOff, kOff},       // back in, driving off
};
constexpr double kDriveSeconds = 60.0;
constexpr double kStartHeading = 27.0;

const Stretch& StretchAt(double t) {
    for (const Stretch& s : kDrive) {
        if (t < s.until) return s;
    }
    return kDrive[sizeof(kDrive) / sizeof(kDrive[0]) - 1];
}

// The gearbox: speed bands of five gears, rpm rising through each band.
float Rpm(double speed) {
    constexpr double kBands[] = {0.0, 5.0, 9.0, 15.0, 24.0, 40.0};
    if (speed < 0.3) return 800.0f;
    for (std::size_t g = 0; g + 1 < sizeof(kBands) / sizeof(kBands[0]); ++g) {
        if (speed < kBands[g + 1]) {
            const double share = (speed - kBands[g]) / (kBands[g + 1] - kBands[g]);
            return static_cast<float>(1100.0 + 3600.0 * share);
        }
    }
    return 4700.0f;
}

struct Vehicle {
    double heading = kStartHeading;
    double speed = 0.0;
    double acceleration = 0.0;  // along the heading
    double yawRate = 0.0;
    double pitch = 0.0;
    double roll = 0.0;
    double world[3] = {0.0, 0.0, 0.0};
    double bumpStart = -1.0;  // host clock of the last bump
};

// Height, vertical speed and pitch and roll disturbance of a bump begun `since` seconds ago: a
// 7 cm rise and fall over 0.35 s, and a body that rocks for a while after it.
struct Bump {
    double height = 0.0, verticalSpeed = 0.0, pitch = 0.0, roll = 0.0;
};

Bump BumpAfter(double since) {
    Bump b;
    if (since < 0.0 || since > 3.0) return b;
    constexpr double kHeight = 0.07, kLength = 0.35;
    if (since < kLength) {
        const double w = 2.0 * kPi / kLength;
        b.height = kHeight * 0.5 * (1.0 - std::cos(w * since));
        b.verticalSpeed = kHeight * 0.5 * w * std::sin(w * since);
    }
    const double decay = std::exp(-since / 0.5);
    b.pitch = 2.0 * decay * std::sin(2.0 * kPi * 1.8 * since);
    b.roll = 1.0 * decay * std::sin(2.0 * kPi * 1.5 * since + 0.7);
    return b;
}

// The drive a frame at a time: what the frames before left is the vehicle, the host's clock
// (which stands still while frame times are 0) and the stretch of the frame before.
FrameMaker DefaultDrive(double rate) {
    return [rate, v = Vehicle(), clock = 0.0, previous = static_cast<const Stretch*>(nullptr)](
               std::size_t k, Frame& f) mutable {
        const double scriptTime = static_cast<double>(k) / rate;
        const Stretch& s = StretchAt(scriptTime);
        const double dt = s.zeroDt ? 0.0 : 1.0 / rate;
        clock += dt;
        if (s.bump && previous != &s) v.bumpStart = clock;
        previous = &s;
        if (!s.paused) {
            // The driver: throttle and brake towards the aimed speed, through a lag, so that the
            // acceleration has no step; the same for the steering.
            const double wanted =
                std::clamp((s.speed - v.speed) * (s.speed < v.speed ? 1.5 : 1.0), -6.0, 3.0);
            v.acceleration = Lag(v.acceleration, s.engine && s.inVehicle ? wanted : 0.0, dt, 0.3);
            v.speed = std::max(0.0, v.speed + v.acceleration * dt);
            if (v.speed == 0.0 && v.acceleration < 0.0) v.acceleration = 0.0;
            v.yawRate = Lag(v.yawRate, s.yawRate, dt, 0.5);
            v.heading += v.yawRate * dt * std::min(1.0, v.speed / 2.0);
            // The body leans against what it feels: nose up under throttle, down under the
            // brake, out of the turn.
            const double lateral = v.speed * Radians(v.yawRate) * std::min(1.0, v.speed / 2.0);
            v.pitch = Lag(v.pitch, 0.5 * v.acceleration, dt, 0.25);
            v.roll = Lag(v.roll, -0.6 * lateral, dt, 0.25);
            v.world[0] += v.speed * std::sin(Radians(v.heading)) * dt;
            v.world[1] += v.speed * std::cos(Radians(v.heading)) * dt;
        }
        const Bump bump = BumpAfter(v.bumpStart < 0.0 ? -1.0 : clock - v.bumpStart);
        f = StandingFrame(dt);
        f.paused = s.paused ? 1 : 0;
        f.vehicleResult = s.inVehicle ? 0 : 1;
        f.engineRunning = s.engine ? 1 : 0;
        f.rpm = s.engine ? Rpm(v.speed) : 0.0f;
        f.velocity[0] = static_cast<float>(v.speed * std::sin(Radians(v.heading)));
        f.velocity[1] = static_cast<float>(v.speed * std::cos(Radians(v.heading)));
        f.velocity[2] = static_cast<float>(s.paused ? 0.0 : bump.verticalSpeed);
        SetOrientation(f, v.heading, v.pitch + bump.pitch, v.roll + bump.roll);
        const double world[3] = {v.world[0], v.world[1], bump.height};
        SetPosition(f, world);
        f.surfaceResult = s.surface != nullptr ? 1 : 0;
        f.surface = s.surface != nullptr ? s.surface : "";
    };
}

// ---- Test signals --------------------------------------------------------------------------

constexpr double kSignalPeriod = 5.0;    // seconds: a slow sine, 0.2 Hz
constexpr double kSignalSeconds = 20.0;  // four periods
constexpr double kStepSeconds = 10.0;

enum class Axis { Yaw, Pitch, Roll, AccelX, AccelY, AccelZ };

struct Signal {
    const char* name;
    Axis axis;
    double amplitude;  // degrees or m/s^2
};

const Signal kSines[] = {
    {"sine-yaw", Axis::Yaw, 20.0},         {"sine-pitch", Axis::Pitch, 8.0},
    {"sine-roll", Axis::Roll, 8.0},        {"sine-accel-x", Axis::AccelX, 3.0},
    {"sine-accel-y", Axis::AccelY, 3.0},   {"sine-accel-z", Axis::AccelZ, 2.0},
};

std::size_t FramesFor(double seconds, double rate, std::size_t frames) {
    return frames != 0 ? frames : static_cast<std::size_t>(std::lround(seconds * rate));
}

// A vehicle standing on the spot that turns about one axis by amplitude·sin(ωt), or is shaken
// along one axis with an acceleration of amplitude·sin(ωt). The velocity, A/ω·(1 − cos ωt), and
// the position that integrates it start from rest, so that the first frame brings no jolt; the
// vehicle drifts along the shaken axis as it does so.
FrameMaker Sine(const Signal& signal, double rate) {
    return [&signal, rate](std::size_t k, Frame& f) {
        const double w = 2.0 * kPi / kSignalPeriod;
        const double t = static_cast<double>(k + 1) / rate;
        f = StandingFrame(1.0 / rate);
        const double angle = signal.amplitude * std::sin(w * t);
        double orientation[3] = {0.0, 0.0, 0.0};
        double world[3] = {0.0, 0.0, 0.0};
        switch (signal.axis) {
            case Axis::Yaw: orientation[0] = angle; break;
            case Axis::Pitch: orientation[1] = angle; break;
            case Axis::Roll: orientation[2] = angle; break;
            case Axis::AccelX:
            case Axis::AccelY:
            case Axis::AccelZ: {
                const int i = static_cast<int>(signal.axis) - static_cast<int>(Axis::AccelX);
                f.velocity[i] = static_cast<float>(signal.amplitude / w * (1.0 - std::cos(w * t)));
                world[i] = signal.amplitude / w * (t - std::sin(w * t) / w);
                break;
            }
        }
        SetOrientation(f, orientation[0], orientation[1], orientation[2]);
        SetPosition(f, world);
    };
}

// A 5-degree step on each angle in turn: yaw from 1 s to 3 s, pitch from 4 s to 6 s, roll from
// 7 s to 9 s, each a jump in one frame.
FrameMaker Step(double rate) {
    return [rate](std::size_t k, Frame& f) {
        const double t = static_cast<double>(k + 1) / rate;
        f = StandingFrame(1.0 / rate);
        auto step = [t](double from) { return t >= from && t < from + 2.0 ? 5.0 : 0.0; };
        SetOrientation(f, step(1.0), step(4.0), step(7.0));
        const double world[3] = {0.0, 0.0, 0.0};
        SetPosition(f, world);
    };
}

// A built-in's frames, made anew from the first for each reading.
class BuiltinRows : public Scenario::Rows {
public:
    BuiltinRows(FrameMaker make, std::size_t frames) : make_(std::move(make)), frames_(frames) {}

    bool Next(Frame& frame) override {
        if (next_ >= frames_) return false;
        make_(next_, frame);
        frame.frame = static_cast<int64_t>(next_);
        ++next_;
        return true;
    }
    Scenario::Mark Here() const override { return {}; }

private:
    FrameMaker make_;
    std::size_t frames_;
    std::size_t next_ = 0;
};

class BuiltinSource : public Scenario::Source {
public:
    BuiltinSource(std::function<FrameMaker()> start, std::size_t frames)
        : start_(std::move(start)), frames_(frames) {}

    std::unique_ptr<BuiltinRows> First() const {
        return std::make_unique<BuiltinRows>(start_(), frames_);
    }
    // A built-in is made in order: the frames before the mark are made again and let go.
    std::unique_ptr<Scenario::Rows> From(const Scenario::Mark& mark, bool) const override {
        std::unique_ptr<BuiltinRows> rows = First();
        Frame frame;
        for (std::size_t k = 0; k < mark.index && rows->Next(frame); ++k) {
        }
        return rows;
    }

private:
    std::function<FrameMaker()> start_;
    std::size_t frames_;
};

}  // namespace

std::vector<std::string> BuiltinNames() {
    std::vector<std::string> names = {"drive"};
    for (const Signal& s : kSines) names.emplace_back(s.name);
    names.emplace_back("step");
    return names;
}

Scenario BuiltinScenario(const std::string& name, double rate, std::size_t frames) {
    std::function<FrameMaker()> start;
    if (name == "drive") {
        start = [rate] { return DefaultDrive(rate); };
        frames = FramesFor(kDriveSeconds, rate, frames);
    } else if (name == "step") {
        start = [rate] { return Step(rate); };
        frames = FramesFor(kStepSeconds, rate, frames);
    } else {
        const Signal* signal = nullptr;
        for (const Signal& s : kSines) {
            if (name == s.name) signal = &s;
        }
        if (signal == nullptr) {
            std::string known;
            for (const std::string& n : BuiltinNames()) known += " builtin:" + n;
            throw ScenarioError("no built-in scenario '" + name + "'; there are" + known);
        }
        start = [signal, rate] { return Sine(*signal, rate); };
        frames = FramesFor(kSignalSeconds, rate, frames);
    }
    const auto source = std::make_shared<BuiltinSource>(std::move(start), frames);
    const std::unique_ptr<BuiltinRows> first = source->First();
    return Scenario::Count("builtin:" + name, source, *first, 0, [] { return ScenarioNotes(); });
}

}  // namespace host
