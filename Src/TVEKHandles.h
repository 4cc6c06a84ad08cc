// Handles: the opaque values that plugins and the host hold for the records
// the library makes for them (windows, hot keys, map layers, flight loops,
// menus, probes, instances, and the callback records of every list).
//
// A handle is not an address. It names a slot of its kind's registry and the
// generation that slot had when the record was put there, with the kind in
// its top byte:
//
//     bits 63..56  kind (never 0, so a handle is never null and never an
//                  address a plugin could have)
//     bits 55..32  slot
//     bits 31..0   generation
//
// Find maps a handle back to its record in constant time and never reads
// through it. Anything else gives null: null itself, a value never issued, a
// handle of another kind, a real handle plus any offset, and the handle of a
// record that has gone (its slot has a newer generation by then, also when a
// new record of the same kind, from any plugin, took the slot). A slot whose
// generation would wrap is retired for good, so no number of reuses brings an
// old handle back. Datarefs are the exception: their handles are addresses,
// because their records never go.
#pragma once

#include <cstdint>
#include <vector>

enum class TVEKHandleKind : std::uint8_t {
    kDrawCallback = 1,
    kKeySniffer,
    kHotKey,
    kWindow,
    kMapLayer,
    kMapCreationHook,
    kFlightLoop,
    kFlightLoopLate,
    kFlightLoopUnserved,
    kCommandHandler,
    kHeldCommand,
    kSharedDataSubscriber,
    kPlaneRequest,
    kMenu,
    kProbe,
    kInstance,
    kTest = 0x7F,  // the lists' and registries' own tests
};

template <typename T, TVEKHandleKind Kind>
class TVEKHandleRegistry {
public:
    // A handle for a new record; null when every slot is taken or retired.
    void* Issue(T* record) {
        std::uint32_t slot;
        if (!free_.empty()) {
            slot = free_.back();
            free_.pop_back();
        } else {
            if (slots_.size() > kMaxSlot) return nullptr;
            slot = static_cast<std::uint32_t>(slots_.size());
            slots_.push_back({nullptr, kFirstGeneration});
        }
        slots_[slot].record = record;
        return Encode(slot, slots_[slot].generation);
    }

    // The record of a live handle, or null.
    T* Find(const void* handle) const {
        const auto value = reinterpret_cast<std::uintptr_t>(handle);
        if ((value >> kKindShift) != static_cast<std::uintptr_t>(Kind)) return nullptr;
        const auto slot = static_cast<std::uint32_t>((value >> kSlotShift) & kMaxSlot);
        if (slot >= slots_.size()) return nullptr;
        const Slot& s = slots_[slot];
        return s.generation == static_cast<std::uint32_t>(value) ? s.record : nullptr;
    }

    // The record goes: its handle is never found again.
    void Retire(const void* handle) {
        if (!Find(handle)) return;
        const auto value = reinterpret_cast<std::uintptr_t>(handle);
        const auto slot = static_cast<std::uint32_t>((value >> kSlotShift) & kMaxSlot);
        Slot& s = slots_[slot];
        s.record = nullptr;
        if (s.generation == kLastGeneration) return;  // retired: never handed out again
        ++s.generation;
        free_.push_back(slot);
    }

private:
    struct Slot {
        T* record;
        std::uint32_t generation;
    };
    static constexpr int kKindShift = 56;
    static constexpr int kSlotShift = 32;
    static constexpr std::uint32_t kMaxSlot = (1u << 24) - 1;
    static constexpr std::uint32_t kFirstGeneration = 1;
    static constexpr std::uint32_t kLastGeneration = UINT32_MAX;

    static void* Encode(std::uint32_t slot, std::uint32_t generation) {
        const std::uintptr_t value = (static_cast<std::uintptr_t>(Kind) << kKindShift) |
                                     (static_cast<std::uintptr_t>(slot) << kSlotShift) |
                                     generation;
        return reinterpret_cast<void*>(value);
    }

    std::vector<Slot> slots_;
    std::vector<std::uint32_t> free_;  // the latest freed first: its slot is warm

    friend struct TVEKHandleRegistryTestAccess;
};
