// Data access: the host's own datarefs, registered as a simulator does it,
// from host context (owner 0) before the library starts the plugins.
#include "TVEKStandInSlots.h"

#include <TVEK/TVEKDataAccess.h>

namespace tvek_host {

// The accessors of the host's own datarefs. They reach the stand-in through
// Current(), so that a dataref outliving its stand-in reads as 0.
struct HostDataRefs {
    static constexpr const char* kBuildString = "sim/version/tvek_build_string";

    // Used both to register the dataref and to log its writes, so the two names cannot drift
    // apart. Plane 3 gives "sim/private/net_disables/ai_loc[3]".
    static std::string AiLocName(int plane) {
        return "sim/private/net_disables/ai_loc[" + std::to_string(plane) + "]";
    }

    static int* AiLocOf(void* refcon) {
        StandInHost* host = StandInHost::Current();
        const auto plane = reinterpret_cast<std::intptr_t>(refcon);
        if (!host || plane < 1 || plane >= StandInHost::kPlaneCount) return nullptr;
        return &host->aiLoc_[plane];
    }

    static int GetAiLoc(void* refcon) {
        const int* value = AiLocOf(refcon);
        return value ? *value : 0;
    }

    static void SetAiLoc(void* refcon, int value) {
        int* stored = AiLocOf(refcon);
        if (!stored) return;
        *stored = value;
        StandInHost::Current()->dataRefWrites_.push_back(
            AiLocName(static_cast<int>(reinterpret_cast<std::intptr_t>(refcon))) + " = " +
            std::to_string(value));
    }

    // Bytes: a null values pointer asks for the size; copies stay inside the
    // 256 bytes.
    static int GetBuildString(void*, void* values, int offset, int max) {
        StandInHost* host = StandInHost::Current();
        if (!host) return 0;
        if (!values) return StandInHost::kBuildStringSize;
        // Offsets past the end are turned away before the subtraction below, so n is at least 1.
        // With 256 bytes, offset 250 and max 20 copy 6 bytes, and the return value tells the
        // caller so.
        if (offset < 0 || max <= 0 || offset >= StandInHost::kBuildStringSize) return 0;
        const int n = std::min(max, StandInHost::kBuildStringSize - offset);
        std::memcpy(values, host->buildString_ + offset, static_cast<size_t>(n));
        return n;
    }

    // Only the bytes handed over change, and no terminator is added. A caller storing a shorter
    // text has to send its closing zero too, or the tail of the old text stays readable.
    static void SetBuildString(void*, void* values, int offset, int count) {
        StandInHost* host = StandInHost::Current();
        if (!host || !values || offset < 0 || count <= 0 ||
            offset >= StandInHost::kBuildStringSize)
            return;
        const int n = std::min(count, StandInHost::kBuildStringSize - offset);
        std::memcpy(host->buildString_ + offset, values, static_cast<size_t>(n));
        // The log takes the whole string as it reads after the write, not just the piece written,
        // so a write in two parts leaves two entries, the second with the combined text.
        host->dataRefWrites_.push_back(std::string(kBuildString) + " = " +
                                       FormatArg(host->BuildString().c_str()));
    }
};

void StandInHost::PublishHostDataRefs() {
    hostDataRefs_.push_back(TVEKRegisterDataAccessor(
        HostDataRefs::kBuildString, TVEK_TYPE_DATA, 1, nullptr, nullptr, nullptr, nullptr,
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &HostDataRefs::GetBuildString,
        &HostDataRefs::SetBuildString, nullptr, nullptr));
    // Starts at 1 to match the range AiLocOf accepts; plane 0 gets no dataref. The plane number
    // travels as the refcon, so one pair of accessors serves every plane.
    for (std::intptr_t plane = 1; plane < kPlaneCount; ++plane) {
        void* refcon = reinterpret_cast<void*>(plane);
        hostDataRefs_.push_back(TVEKRegisterDataAccessor(
            HostDataRefs::AiLocName(static_cast<int>(plane)).c_str(), TVEK_TYPE_INT, 1,
            &HostDataRefs::GetAiLoc, &HostDataRefs::SetAiLoc, nullptr, nullptr, nullptr,
            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, refcon, refcon));
    }
}

// The length is bounded because a write may fill the buffer to its last byte and leave no
// terminator.
std::string StandInHost::BuildString() const {
    return std::string(buildString_, strnlen(buildString_, kBuildStringSize));
}

int StandInHost::AiLoc(int plane) const {
    return plane >= 1 && plane < kPlaneCount ? aiLoc_[plane] : 0;
}

// ---- The simulator's datarefs -----------------------------------------------------

namespace {

using State = StandInHost::SimulatorState;

// One dataref of the simulator: where its value lives in the host's state.
// Scalars are one element; arrays and bytes are the whole member.
struct SimulatorDataRef {
    const char* name;
    TVEKDataTypeID type;
    bool writable;
    void* (*field)(State&);
    int count;  // elements (bytes for TVEK_TYPE_DATA)
};

// Each member yields its own function of the same signature, so members of different types fit one
// table column. The member's type is lost in the void pointer; only the row's type tells the
// accessors how to read it.
template <auto Member>
void* FieldOf(State& state) {
    return &(state.*Member);
}

#define TVEK_SIM_SCALAR(name, type, writable, member) \
    {name, type, writable, &FieldOf<&State::member>, 1}
// The count comes from the member's own type, so resizing the array in the state also resizes the
// dataref.
#define TVEK_SIM_ARRAY(name, type, writable, member) \
    {name, type, writable, &FieldOf<&State::member>, \
     static_cast<int>(std::tuple_size_v<decltype(State::member)>)}

// The type in a row must match the member's C++ type: it selects the accessor that casts the
// untyped field pointer back, and the compiler cannot catch a mismatch. The table must also
// outlive the registrations, as the row addresses serve as refcons.
const SimulatorDataRef kSimulatorDataRefs[] = {
    TVEK_SIM_SCALAR("sim/time/total_running_time_sec", TVEK_TYPE_FLOAT, false, runningTime),
    TVEK_SIM_SCALAR("sim/time/total_flight_time_sec", TVEK_TYPE_FLOAT, false, flightTime),
    TVEK_SIM_SCALAR("sim/operation/misc/frame_rate_period", TVEK_TYPE_FLOAT, false, framePeriod),
    TVEK_SIM_SCALAR("sim/time/paused", TVEK_TYPE_INT, true, paused),
    TVEK_SIM_SCALAR("sim/flightmodel/position/latitude", TVEK_TYPE_DOUBLE, true, latitude),
    TVEK_SIM_SCALAR("sim/flightmodel/position/longitude", TVEK_TYPE_DOUBLE, true, longitude),
    TVEK_SIM_SCALAR("sim/flightmodel/position/elevation", TVEK_TYPE_DOUBLE, true, elevation),
    TVEK_SIM_SCALAR("sim/flightmodel/position/local_x", TVEK_TYPE_DOUBLE, true, localX),
    TVEK_SIM_SCALAR("sim/flightmodel/position/local_y", TVEK_TYPE_DOUBLE, true, localY),
    TVEK_SIM_SCALAR("sim/flightmodel/position/local_z", TVEK_TYPE_DOUBLE, true, localZ),
    TVEK_SIM_SCALAR("sim/flightmodel/position/theta", TVEK_TYPE_FLOAT, true, pitch),
    TVEK_SIM_SCALAR("sim/flightmodel/position/phi", TVEK_TYPE_FLOAT, true, roll),
    TVEK_SIM_SCALAR("sim/flightmodel/position/psi", TVEK_TYPE_FLOAT, true, heading),
    TVEK_SIM_SCALAR("sim/flightmodel/position/indicated_airspeed", TVEK_TYPE_FLOAT, true,
                    airspeed),
    TVEK_SIM_SCALAR("sim/aircraft/engine/acf_num_engines", TVEK_TYPE_INT, false, engineCount),
    TVEK_SIM_ARRAY("sim/flightmodel/engine/ENGN_thro", TVEK_TYPE_FLOAT_ARRAY, true, throttle),
    TVEK_SIM_ARRAY("sim/cockpit/electrical/generator_on", TVEK_TYPE_INT_ARRAY, true, generators),
    TVEK_SIM_ARRAY("sim/aircraft/view/acf_tailnum", TVEK_TYPE_DATA, true, tailNumber),
};
#undef TVEK_SIM_SCALAR
#undef TVEK_SIM_ARRAY

// The accessors, one per kind, with the table row as reference constant.
template <typename T>
T* ValueOf(void* refcon) {
    StandInHost* host = StandInHost::Current();
    if (!host) return nullptr;
    return static_cast<T*>(static_cast<const SimulatorDataRef*>(refcon)->field(host->Simulator()));
}

template <typename T>
T GetScalar(void* refcon) {
    const T* value = ValueOf<T>(refcon);
    return value ? *value : T();
}

template <typename T>
void SetScalar(void* refcon, T value) {
    if (T* stored = ValueOf<T>(refcon)) *stored = value;
}

// Arrays and bytes follow the library's convention: null values asks for
// the count; copies stay inside the array.
template <typename T, typename V>
int GetArray(void* refcon, V* values, int offset, int max) {
    const T* array = ValueOf<T>(refcon);
    const int count = static_cast<const SimulatorDataRef*>(refcon)->count;
    if (!array) return 0;
    if (!values) return count;
    if (offset < 0 || offset >= count || max <= 0) return 0;
    const int n = std::min(max, count - offset);
    // The size is taken from T, the stored element, since V is void for bytes. Offset and n count
    // elements, not bytes.
    std::memcpy(values, array + offset, sizeof(T) * static_cast<size_t>(n));
    return n;
}

template <typename T, typename V>
void SetArray(void* refcon, V* values, int offset, int count) {
    T* array = ValueOf<T>(refcon);
    const int size = static_cast<const SimulatorDataRef*>(refcon)->count;
    if (!array || !values || offset < 0 || offset >= size || count <= 0) return;
    // A write running past the end is cut short: for an array of 8, offset 6 and count 5 store 2
    // elements.
    std::memcpy(array + offset, values, sizeof(T) * static_cast<size_t>(std::min(count, size - offset)));
}

// A read-only row registers a null writer, so the library gets no function through which to change
// it.
template <typename F>
F WriterIf(bool writable, F writer) {
    return writable ? writer : nullptr;
}

}  // namespace

void StandInHost::PublishSimulatorDataRefs() {
    // Iterating by reference matters: the address of the row is kept as the refcon, and a copy
    // would be gone after its turn of the loop.
    for (const SimulatorDataRef& row : kSimulatorDataRefs) {
        void* refcon = const_cast<SimulatorDataRef*>(&row);
        const bool w = row.writable;
        // Exactly one of the six flags is true for a row, so it registers one reader and at most
        // one writer. The paused row gets GetScalar<int> and SetScalar<int>, with null in the
        // other accessor places.
        const bool isInt = row.type == TVEK_TYPE_INT, isFloat = row.type == TVEK_TYPE_FLOAT,
                   isDouble = row.type == TVEK_TYPE_DOUBLE;
        const bool ints = row.type == TVEK_TYPE_INT_ARRAY,
                   floats = row.type == TVEK_TYPE_FLOAT_ARRAY, bytes = row.type == TVEK_TYPE_DATA;
        simulatorDataRefs_.push_back(TVEKRegisterDataAccessor(
            row.name, row.type, w,
            isInt ? &GetScalar<int> : nullptr, isInt ? WriterIf(w, &SetScalar<int>) : nullptr,
            isFloat ? &GetScalar<float> : nullptr,
            isFloat ? WriterIf(w, &SetScalar<float>) : nullptr,
            isDouble ? &GetScalar<double> : nullptr,
            isDouble ? WriterIf(w, &SetScalar<double>) : nullptr,
            ints ? &GetArray<int, int> : nullptr, ints ? WriterIf(w, &SetArray<int, int>) : nullptr,
            floats ? &GetArray<float, float> : nullptr,
            floats ? WriterIf(w, &SetArray<float, float>) : nullptr,
            bytes ? &GetArray<char, void> : nullptr,
            bytes ? WriterIf(w, &SetArray<char, void>) : nullptr, refcon, refcon));
    }
}

}  // namespace tvek_host
