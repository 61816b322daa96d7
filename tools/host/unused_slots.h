// Every slot of a host table that the plug-in has no business calling still holds a function:
// one that reports the call as a problem, naming table and slot, and answers -1. A plug-in that
// calls a wrong slot then shows up in the host log rather than as a jump through null.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace host {

// Set by the host APIs to where such calls are reported: (table name, slot).
using UnusedSlotReport = void (*)(const char* table, std::size_t slot);
void SetUnusedSlotReport(UnusedSlotReport report);
void ReportUnusedSlot(const char* table, std::size_t slot);

namespace detail {

using SlotFn = int32_t (*)();

template <const char* const* Name, std::size_t Slot>
int32_t UnusedSlot() {
    ReportUnusedSlot(*Name, Slot);
    return -1;
}

template <const char* const* Name, std::size_t... Slots>
constexpr std::array<SlotFn, sizeof...(Slots)> UnusedSlots(std::index_sequence<Slots...>) {
    return {&UnusedSlot<Name, Slots>...};
}

}  // namespace detail

// Fills every slot of table with its reporting function; the caller then sets the slots it
// serves. Name is the address of a variable holding the table's name.
template <const char* const* Name, typename Table>
void FillUnusedSlots(Table& table) {
    constexpr std::size_t kSlots = sizeof(Table) / sizeof(void*);
    static_assert(sizeof(Table) == kSlots * sizeof(void*), "a table is a row of pointers");
    static constexpr auto kFunctions = detail::UnusedSlots<Name>(std::make_index_sequence<kSlots>());
    static_assert(sizeof(kFunctions) == sizeof(Table), "one function per slot");
    std::memcpy(static_cast<void*>(&table), kFunctions.data(), sizeof(Table));
}

}  // namespace host
