// A motion link assembled in the test, whose send keeps each record it is given in a fixed
// array, without allocating, in place of a loaded library.
#pragma once

#include <string>
#include <vector>

#include "motion/link.h"
#include "telemetry/record.h"

namespace fake {

// Puts the link into PlatformSettings for the object's life, connected or not, with the three
// integration flags on; takes it out again at the end, so that no shutdown ends or destroys a
// link that no loader made. One at a time.
class KeepingLink {
public:
    static constexpr int kMaxSends = 256;

    explicit KeepingLink(bool connected);
    ~KeepingLink();
    KeepingLink(const KeepingLink&) = delete;
    KeepingLink& operator=(const KeepingLink&) = delete;

    // The sends so far (also those beyond kMaxSends), the records kept of them, and the sends
    // that came with another instance or no record.
    int Sends() const;
    const TelemetryRecord& Sent(int i) const;
    int ForeignSends() const;
    // The kept records as fake::RecordText.
    std::vector<std::string> Texts() const;

private:
    orrindale::MotionLink link_;
};

}  // namespace fake
