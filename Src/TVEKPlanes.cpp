// The other aircraft: the one plugin that owns them, the models and the limit
// it asked for, the plugins waiting for their turn, and the host's two
// questions about them. Beside them stand the operations on the user's
// aircraft and the queries that serve every plugin.

#include "TVEKDiagnosticsHooks.h"
#include "TVEKFamilyHooks.h"
#include "TVEKHostTable.h"
#include "TVEKLog.h"
#include "TVEKPluginTable.h"
#include "TVEKResourceList.h"
#include "TVEKText.h"

#include <TVEK/TVEKDataAccess.h>
#include <TVEK/TVEKPlanes.h>
#include <TVEK/TVEKUtilities.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kNoOwner = TVEK_NO_PLUGIN_ID;
constexpr int kNoLimit = -1;
constexpr int kPlaneCountUnknown = -1;
constexpr int kUserPlane = 0;
constexpr int kModelBufferSize = TVEK_PATH_BUFFER_SIZE;
// Slot 43's arguments; what they mean is the host's business.
constexpr int kReinitFirst = 208;
constexpr int kReinitSecond = 201;
constexpr int kHostPilots = 0;
constexpr int kHostDoesNotPilot = 1;

// A plugin waiting for the aircraft.
struct TVEKPlaneRequest : TVEKResource_t<TVEKPlaneRequest> {
    TVEKPlanesAvailable_f callback;
    void* refcon;
};

int gOwner = kNoOwner;
int gPlaneLimit = kNoLimit;
// The host's own number of aircraft, from its last count question.
int gPlaneMax = kPlaneCountUnknown;
// Set while the library itself has the host load a model, so that the host's
// questions during that load get the host's own answers.
bool gIsSelfLoading = false;
// Requested model per plane index. Keyed rather than a dense list, so that a
// plugin naming plane 2000000000 costs one entry, not a list that long.
std::map<int, std::string> gRequestedPlanes;
// In the order of asking. A request asked for while the waiting plugins are
// being told waits for the next release.
TVEKResourceList<TVEKPlaneRequest, TVEKHandleKind::kPlaneRequest, TVEKWalkSees::kExistingOnly>
    gQueue;

// -1 is "nobody", never an owner, even when it happens to be current.
bool IsOwner(int plugin) { return gOwner != kNoOwner && plugin == gOwner; }
bool CallerOwns() { return IsOwner(TVEKGetDispatchedPlugin()); }

void CheckFreeMeansNothingRequested() {
    TVEK_ASSERT(gOwner != kNoOwner || (gPlaneLimit == kNoLimit && gRequestedPlanes.empty()));
}

std::string PathFromPlugin(const char* path) {
    std::string text(path);
    if (TVEKNeedPathConvert()) TVEKOldToUTF8(text);
    return text;
}

// Slot 28 for a model of the library's own choosing.
void LoadModel(int plane, const char* path, const char* fileName) {
    struct SelfLoading {
        bool saved = gIsSelfLoading;
        SelfLoading() { gIsSelfLoading = true; }
        ~SelfLoading() { gIsSelfLoading = saved; }
    } loading;
    gHooks->setAircraftModel(plane, path, fileName);
}

// A host that does not publish the plane's switch simply keeps piloting it.
void SetHostPiloting(int plane, int value) {
    char name[64];
    std::snprintf(name, sizeof name, "sim/private/net_disables/ai_loc[%d]", plane);
    if (TVEKDataRef switchOff = TVEKFindDataRef(name)) TVEKSetDatai(switchOff, value);
}

// Releases as the owner itself would, so that its waiting plugins hear of it.
void ReleaseHeldBy(int plugin) {
    if (!IsOwner(plugin)) return;
    StDispatchCallback scope(plugin, TVEK_CALL_NONE);
    TVEKReleasePlanes();
}

}  // namespace

// ---- Owning the other aircraft ---------------------------------------------------

TVEK_API int TVEKAcquirePlanes(const char** aircraft, TVEKPlanesAvailable_f callback,
                               void* refcon) {
    TVEK_MAIN_THREAD_ONLY(0);
    const int caller = TVEKGetDispatchedPlugin();
    if (IsOwner(caller)) return 1;
    if (gOwner != kNoOwner) {
        if (callback) gQueue.AddAtBack(new TVEKPlaneRequest{{caller}, callback, refcon});
        return 0;
    }
    // No plugin, no owner: an id outside the table would read as "free".
    if (!TVEKIsValidPlugin(caller)) return 0;
    gRequestedPlanes.clear();
    gPlaneLimit = kNoLimit;
    gOwner = caller;
    if (aircraft)
        for (int plane = 0; aircraft[plane]; ++plane)
            if (aircraft[plane][0]) gRequestedPlanes[plane] = PathFromPlugin(aircraft[plane]);
    return 1;
}

TVEK_API void TVEKReleasePlanes(void) {
    TVEK_MAIN_THREAD_ONLY();
    if (!CallerOwns()) return;
    gPlaneLimit = kNoLimit;
    gOwner = kNoOwner;
    gRequestedPlanes.clear();
    CheckFreeMeansNothingRequested();
    const int planes = gPlaneMax;
    for (int plane = 1; plane < planes; ++plane) SetHostPiloting(plane, kHostPilots);
    // Each request leaves the queue as its plugin is told: the first to
    // acquire from its callback gets the aircraft, and whoever asks after
    // that waits anew. A callback may unload waiting plugins, whose cleanup
    // takes their requests out, and load others under their ids, whose
    // requests wait for the next release.
    for (TVEKPlaneRequest* request : gQueue.LiveRecords()) {
        gQueue.Remove(request);
        TVEKDispatch(request->owner, TVEK_CALL_PLANES, [request] { request->callback(request->refcon); });
    }
}

// ---- What the owner decides ----------------------------------------------------------

TVEK_API void TVEKSetActiveAircraftCount(int count) {
    TVEK_MAIN_THREAD_ONLY();
    if (CallerOwns()) gPlaneLimit = count;
}

TVEK_API void TVEKSetAircraftModel(int index, const char* aircraftPath) {
    TVEK_MAIN_THREAD_ONLY();
    if (!CallerOwns()) return;
    if (index < 0) {
        TVEKSendError("Negative plane index passed to TVEKSetAircraftModel.");
        return;
    }
    if (!aircraftPath) {
        TVEKSendError("Null aircraft path passed to TVEKSetAircraftModel.");
        return;
    }
    const std::string path = PathFromPlugin(aircraftPath);
    gRequestedPlanes[index] = path;
    // A plane the host does not have yet gets its model when the host asks.
    if (gPlaneMax != kPlaneCountUnknown && index < gPlaneMax)
        LoadModel(index, path.c_str(), path.c_str());
}

TVEK_API void TVEKDrawAircraft(int index, float x, float y, float z, float pitch, float roll,
                               float heading, int fullDraw, void* drawState) {
    TVEK_MAIN_THREAD_ONLY();
    if (CallerOwns())
        gHooks->drawAircraft(index, x, y, z, pitch, roll, heading, fullDraw, drawState);
}

TVEK_API void TVEKReinitUsersPlane(void) {
    TVEK_MAIN_THREAD_ONLY();
    if (CallerOwns() && TVEKHostReaches(TVEK_SLOT(reinitUsersPlane)))
        gHooks->reinitUsersPlane(kReinitFirst, kReinitSecond);
}

// ---- For every plugin ------------------------------------------------------------------

TVEK_API void TVEKDisableAIForPlane(int index) {
    TVEK_MAIN_THREAD_ONLY();
    SetHostPiloting(index, kHostDoesNotPilot);
}

TVEK_API void TVEKCountAircraft(int* outTotalAircraft, int* outActiveAircraft,
                                TVEKPluginID* outController) {
    TVEK_MAIN_THREAD_ONLY();
    const int total = gHooks->countAircraft();
    const int active = gPlaneLimit == kNoLimit ? total : std::min(total, gPlaneLimit);
    if (outTotalAircraft) *outTotalAircraft = total;
    if (outActiveAircraft) *outActiveAircraft = active;
    if (outController) *outController = gOwner;
}

TVEK_API void TVEKGetNthAircraftModel(int index, char* outFileName, char* outPath) {
    TVEK_MAIN_THREAD_ONLY();
    // The host writes into the library's buffers, not the plugin's, so that
    // neither a null buffer nor a long text of the host reaches the plugin's
    // memory: both texts are handed over cut to 511 bytes and a NUL.
    char hostPath[kAircraftTextRoom] = {};
    char hostFileName[kAircraftTextRoom] = {};
    gHooks->getNthAircraftModel(index, hostPath, hostFileName);
    hostPath[kAircraftTextRoom - 1] = '\0';
    hostFileName[kAircraftTextRoom - 1] = '\0';
    strcpytrunc(outFileName, hostFileName, kModelBufferSize);
    std::string path(hostPath);
    if (TVEKNeedPathConvert()) TVEKUTF8ToOld(path);
    strcpytrunc(outPath, path.c_str(), kModelBufferSize);
}

TVEK_API void TVEKSetUsersAircraft(const char* aircraftPath) {
    TVEK_MAIN_THREAD_ONLY();
    if (!aircraftPath) {
        TVEKSendError("Null aircraft path passed to TVEKSetUsersAircraft.");
        return;
    }
    const std::string path = PathFromPlugin(aircraftPath);
    const size_t separator = path.rfind(TVEKGetDirectorySeparator()[0]);
    const std::string fileName = separator == std::string::npos ? path : path.substr(separator + 1);
    LoadModel(kUserPlane, path.c_str(), fileName.c_str());
}

// ---- The host's questions --------------------------------------------------------------

TVEK_API void TVEKUpdatePlaneNameAndPath(int plane, char*, char* path) {
    TVEK_MAIN_THREAD_ONLY();
    // Plane 0 and negative planes are never served from the requests.
    if (gOwner == kNoOwner || gIsSelfLoading || plane <= kUserPlane || !path) return;
    const auto found = gRequestedPlanes.find(plane);
    if (found == gRequestedPlanes.end() || found->second.empty()) return;
    strcpytrunc(path, found->second.c_str(), kModelBufferSize);
}

TVEK_API int TVEKGetNumberPlanesToHandle(int aircraftCount, int flag) {
    TVEK_MAIN_THREAD_ONLY(aircraftCount);
    gPlaneMax = aircraftCount;
    CheckFreeMeansNothingRequested();
    if (flag || gIsSelfLoading || gOwner == kNoOwner || gPlaneLimit == kNoLimit)
        return aircraftCount;
    return std::min(gPlaneLimit, aircraftCount);
}

// ---- Lifecycle ---------------------------------------------------------------------------

void TVEKPlaneDisableHook(int plugin) { ReleaseHeldBy(plugin); }

void TVEKPlaneCleanupHook(int plugin) {
    // Its callbacks live in a library about to close, and its id may later
    // name another plugin.
    gQueue.RemoveOwnedBy(plugin);
    ReleaseHeldBy(plugin);
}

void TVEKPlaneCountRegistrations(int plugin, int* counts) {
    if (IsOwner(plugin)) ++counts[TVEK_REG_PLANES];
}
