/*
 * Holds the one callback for unused-slot calls; while it is null, reports are dropped.
 */
#include "tools/host/unused_slots.h"

namespace host {
namespace {
UnusedSlotReport gReport = nullptr;
}

void SetUnusedSlotReport(UnusedSlotReport report) { gReport = report; }

void ReportUnusedSlot(const char* table, std::size_t slot) {
    if (gReport != nullptr) gReport(table, slot);
}

}  // namespace host
