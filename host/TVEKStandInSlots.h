// What the slot stand-ins of every family share: formatting a call's
// arguments, the overridable answers, the neutral stand-in, and one Fill per
// family (each in TVEKStandIn<Family>.cpp) that puts the family's functions
// into the table. Private to the stand-in's sources.
#pragma once

#include "TVEKStandInHost.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

namespace tvek_host {

constexpr int kPathBufferSize = 512;
constexpr int kAircraftBufferSize = 256;
constexpr int kRectValues = 4;
constexpr int kPointValues = 3;

template <typename... A>
std::string Join(const A&... args) {
    std::string text;
    ((text += (text.empty() ? "" : ", ") + FormatArg(args)), ...);
    return text;
}

template <typename T>
std::string FormatValues(const T* values, int count) {
    if (!values) return FormatArg(static_cast<const void*>(nullptr));
    std::string text = "[";
    for (int i = 0; i < count; ++i) text += (i ? ", " : "") + FormatArg(values[i]);
    return text + "]";
}

// Like the library's own truncating copy: at most size - 1 bytes and a NUL.
inline void CopyTruncated(char* destination, const std::string& text, int size) {
    if (!destination) return;
    size_t length = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(destination, text.data(), length);
    destination[length] = '\0';
}

template <typename T>
void Zero(T* values, int count) {
    if (values) std::fill(values, values + count, T());
}

// Each slot stand-in first leaves its outputs filled, then records the call
// (so that an observer sees what the library will see), then answers.
struct SlotSupport {
    template <typename R>
    static R Answer(const StandInHost& host, int slot, R fallback) {
        if constexpr (std::is_floating_point_v<R>) {
            float value;
            return host.FloatResultFor(slot, value) ? value : fallback;
        } else {
            std::intptr_t value;
            if (!host.ResultFor(slot, value)) return fallback;
            if constexpr (std::is_pointer_v<R>)
                return reinterpret_cast<R>(value);
            else
                return static_cast<R>(value);
        }
    }

    // Records its arguments and returns 0, false or null.
    template <int Slot, typename R, typename... A>
    static R Neutral(A... args) {
        StandInHost* host = StandInHost::Current();
        if (!host) return R();
        host->Record(Slot, Join(args...));
        if constexpr (!std::is_void_v<R>) return Answer(*host, Slot, R());
    }

    template <int Slot, typename R, typename... A>
    static void SetNeutral(R (*&field)(A...)) {
        field = &Neutral<Slot, R, A...>;
    }

    // A new fake handle, unless SetResult gave the slot an answer.
    static void* NewHandleFor(int slot, std::string args) {
        StandInHost* host = StandInHost::Current();
        if (!host) return nullptr;
        host->Record(slot, std::move(args));
        std::intptr_t value;
        return host->ResultFor(slot, value) ? reinterpret_cast<void*>(value) : host->NewHandle();
    }
};

#define TVEK_STANDIN_NEUTRAL(h, field) \
    SlotSupport::SetNeutral<TVEK_STANDIN_SLOT(field)>((h).field)

// One per family, each defined in its TVEKStandIn<Family>.cpp beside the
// family's slot stand-ins (struct <Family>Slots, a friend of StandInHost).
// Graphics comes first: it fills every pass-through slot, which the other
// families may then replace.
void FillGraphicsSlots(TVEKHostHooks& h);
void FillPluginSlots(TVEKHostHooks& h);
void FillProcessingSlots(TVEKHostHooks& h);
void FillCommandSlots(TVEKHostHooks& h);
void FillWindowSlots(TVEKHostHooks& h);
void FillKeySlots(TVEKHostHooks& h);
void FillMenuSlots(TVEKHostHooks& h);
void FillMapSlots(TVEKHostHooks& h);
void FillScenerySlots(TVEKHostHooks& h);
void FillInstanceSlots(TVEKHostHooks& h);
void FillPlaneSlots(TVEKHostHooks& h);
void FillCameraSlots(TVEKHostHooks& h);

}  // namespace tvek_host
