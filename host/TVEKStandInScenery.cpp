// Scenery: terrain probes (slots 103-104) over a made-up terrain, and objects
// loaded at once or in the background (slots 105-109).
#include "TVEKStandInSlots.h"

#include <cmath>

namespace tvek_host {

namespace {
// The terrain's hills: between 80 and 120 m high, a few kilometres apart.
constexpr float kGroundLevel = 100.0f;
constexpr float kHillHeight = 20.0f;
constexpr float kHillLength = 500.0f;
}  // namespace

struct ScenerySlots {
    // A set result is returned as the probe's number and leaves lastProbe_ alone, so numbering
    // goes on without a gap once the result is gone.
    static int CreateProbe() {
        StandInHost* host = StandInHost::Current();
        if (!host) return 0;
        host->Record(TVEK_STANDIN_SLOT(createProbe), {});
        std::intptr_t value;
        return host->ResultFor(TVEK_STANDIN_SLOT(createProbe), value) ? static_cast<int>(value)
                                                                      : ++host->lastProbe_;
    }

    // The ground straight below or above the point: where it is, its normal,
    // still ground (no velocity), and whether it is water.
    static int ProbeTerrainXYZ(int probe, const float* xyz, float* r1, float* r2, float* r3,
                               int* result) {
        // Cleared before anything can return, so a miss or a null point leaves zeros instead of
        // the caller's old values. The terrain functions need no host, so the outputs are filled
        // even without one, though the answer is then 0.
        for (float* values : {r1, r2, r3}) Zero(values, kPointValues);
        Zero(result, 1);
        const bool hit = xyz && StandInHost::HasTerrainAt(xyz[0], xyz[2]);
        if (hit) {
            const float x = xyz[0], z = xyz[2];
            const float ground = StandInHost::TerrainHeight(x, z);
            const float location[kPointValues] = {x, ground, z};
            if (r1) std::copy(location, location + kPointValues, r1);
            if (r2) TerrainNormal(x, z, r2);
            if (result) *result = ground < StandInHost::kWaterLevel ? 1 : 0;
        }
        StandInHost* host = StandInHost::Current();
        if (!host) return 0;
        host->Record(TVEK_STANDIN_SLOT(probeTerrainXYZ),
                     Join(probe) + ", " + FormatValues(xyz, kPointValues) + ", " +
                         Join(r1, r2, r3, result));
        // A set result replaces only the return value. The outputs still describe the terrain that
        // was computed.
        return SlotSupport::Answer(*host, TVEK_STANDIN_SLOT(probeTerrainXYZ), hit ? 1 : 0);
    }

    // The normal of a height field is (-slope along x, 1, -slope along z) scaled to length 1. At x
    // = 0, z = 0 the slopes are 0.04 and 0, which gives about (-0.04, 0.999, 0). The slopes are
    // the derivatives of TerrainHeight, so change both together. The 1 under the root keeps the
    // length from being zero.
    static void TerrainNormal(float x, float z, float* normal) {
        // The slope of TerrainHeight along x and along z.
        const float dx = kHillHeight / kHillLength * std::cos(x / kHillLength) *
                         std::cos(z / kHillLength);
        const float dz = -kHillHeight / kHillLength * std::sin(x / kHillLength) *
                         std::sin(z / kHillLength);
        const float length = std::sqrt(dx * dx + 1.0f + dz * dz);
        normal[0] = -dx / length;
        normal[1] = 1.0f / length;
        normal[2] = -dz / length;
    }

    static void* LoadObject(const char* path) {
        return SlotSupport::NewHandleFor(TVEK_STANDIN_SLOT(loadObject), Join(path));
    }

    static void LoadObjectAsync(const char* path, StandInHost::AsyncLoadDone done, void* ref) {
        StandInHost* host = StandInHost::Current();
        if (!host) return;
        // The path is only recorded, not queued: completion needs just the routine, its ref and
        // the frame count from which RunFrames measures the wait.
        host->asyncLoads_.push_back({done, ref, host->frames_});
        host->Record(TVEK_STANDIN_SLOT(loadObjectAsync),
                     Join(path, reinterpret_cast<const void*>(done), ref));
    }
};

void FillScenerySlots(TVEKHostHooks& h) {
    TVEK_STANDIN_NEUTRAL(h, drawObjects);
    TVEK_STANDIN_NEUTRAL(h, unloadObject);
    h.createProbe = &ScenerySlots::CreateProbe;
    h.probeTerrainXYZ = &ScenerySlots::ProbeTerrainXYZ;
    h.loadObject = &ScenerySlots::LoadObject;
    h.loadObjectAsync = &ScenerySlots::LoadObjectAsync;
}

float StandInHost::TerrainHeight(float x, float z) {
    // At x = 0, z = 0 the sine is 0 and the height is 100. The product of sine and cosine stays
    // within -1 and 1, which bounds the hills at 20 either way.
    return kGroundLevel + kHillHeight * std::sin(x / kHillLength) * std::cos(z / kHillLength);
}

bool StandInHost::HasTerrainAt(float x, float z) {
    // The edge itself still has terrain. A NaN coordinate fails the comparison and counts as
    // outside.
    return std::fabs(x) <= kTerrainExtent && std::fabs(z) <= kTerrainExtent;
}

// Taken out of the queue before the first call: a routine may ask for more.
void StandInHost::CompleteLoads(const std::vector<AsyncLoad>& loads, bool failed) {
    // Runs the routines in the order of the requests. Each success gets a handle of its own, and a
    // failure gets null.
    for (const AsyncLoad& load : loads) load.done(failed ? nullptr : NewHandle(), load.ref);
}

int StandInHost::CompleteAsyncLoads(bool failed) {
    std::vector<AsyncLoad> loads;
    // The swap empties the queue before any routine runs. Loads requested by those routines wait
    // for a later call and are not in the returned count.
    loads.swap(asyncLoads_);
    CompleteLoads(loads, failed);
    return static_cast<int>(loads.size());
}

bool StandInHost::CompleteOldestAsyncLoad(bool failed) {
    if (asyncLoads_.empty()) return false;
    // Copied out before the erase, which destroys the queued entry. This ignores asyncLoadFrames_,
    // so a load can be finished before its wait is over.
    const std::vector<AsyncLoad> oldest{asyncLoads_.front()};
    asyncLoads_.erase(asyncLoads_.begin());
    CompleteLoads(oldest, failed);
    return true;
}

}  // namespace tvek_host
