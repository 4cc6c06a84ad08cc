// The host interface: the host's callback table, start-up, and the table of
// what each host event does (shutdown is the lifecycle's, TVEKPlugins.cpp).
// Every other host entry point is defined by its family's source; the pure
// pass-throughs are generated in TVEKPassThrough.S, the near ones are in
// TVEKPassThrough.cpp.

#include "TVEKDiagnosticsHooks.h"
#include "TVEKFamilyHooks.h"
#include "TVEKHostTable.h"
#include "TVEKLifecycle.h"
#include "TVEKLog.h"
#include "TVEKPluginTable.h"
#include "TVEKText.h"

#include <TVEK/TVEKDataAccess.h>
#include <TVEK/TVEKPlugin.h>

#include <bitset>
#include <cstdio>
#include <cstring>
#include <iterator>

extern "C" {
const TVEKHostHooks* gHooks = nullptr;
}
void* gSelf = nullptr;

// ---- What this host's table has ------------------------------------------------

namespace {

// The first table of 115 slots: from this size on, slots 43 and 49 may be
// called. Fixed, so that a longer table of a later version never makes
// today's hosts fail the test.
constexpr std::uint32_t kSizeWithReinitAndDestroyMenu = 8 + 8 * 115;

// The slots that older tables lack, and the header that says a table has
// them. Every other slot is always there.
struct NewerSlot {
    int slot;
    int minVersion;
    std::uint32_t minSize;
};
constexpr NewerSlot kNewerSlots[] = {
    {TVEK_SLOT(reinitUsersPlane), 0, kSizeWithReinitAndDestroyMenu},
    {TVEK_SLOT(destroyMenu), 0, kSizeWithReinitAndDestroyMenu},
    {TVEK_SLOT(showReloadDialog), 3, 0},
    {TVEK_SLOT(showLoadingText), 4, 0},
};

constexpr int kSlotCount = TVEK_HOST_HOOKS_SLOT_COUNT + 1;
std::bitset<kSlotCount> gMissingSlots;

}  // namespace

void TVEKReadHostTable(const TVEKHostHooks* hooks) {
    gHostHasAssertHandler = hooks->assertionHandler != nullptr;
    gMissingSlots.reset();
    for (const NewerSlot& newer : kNewerSlots)
        if (hooks->version < newer.minVersion || hooks->size < newer.minSize)
            gMissingSlots.set(static_cast<std::size_t>(newer.slot));
}

bool TVEKHostReaches(int slot) {
    return slot > 0 && slot < kSlotCount && !gMissingSlots.test(static_cast<std::size_t>(slot));
}

// ---- Start-up ----------------------------------------------------------------

TVEK_API int TVEKInitializePlugins(const char* systemPath, const TVEKHostHooks* hooks,
                                   void* hostHandle) {
    gHooks = hooks;
    gSelf = hostHandle;
    TVEKRememberMainThread();
    TVEKReadHostTable(hooks);
    std::strcpy(gDirSeparator, "/");
    TVEKInitMenus();
    // The library's build, into the host's dataref when the host publishes it.
    if (TVEKDataRef build = TVEKFindDataRef("sim/version/tvek_build_string")) {
        char text[256];
        std::snprintf(text, sizeof text, "%s %s", __DATE__, __TIME__);
        TVEKSetDatab(build, text, 0, static_cast<int>(std::strlen(text)) + 1);
    }
    TVEKFindAndLoadPlugins(systemPath ? systemPath : "");
    TVEKEnableAllPlugins();
    return TVEK_INITIALIZED;
}

// ---- Events ----------------------------------------------------------------

namespace {

constexpr int kFlightLoopPhase0 = 0;
constexpr int kFlightLoopPhase1 = 10;

int FrameStart(intptr_t, float time) {
    TVEKDoRepeatedButtons();
    return TVEKDoFlightLoopProcessing(time, kFlightLoopPhase0);
}

int FlightLoopsPhase1(intptr_t, float time) {
    return TVEKDoFlightLoopProcessing(time, kFlightLoopPhase1);
}

// Only the user's aircraft (index 0) brings plugins of its own.
int LoadUserAircraftPlugins(intptr_t aircraft, float) {
    if (aircraft != 0) return 1;
    if (const auto folder = TVEKUserAircraftFolder()) {
        TVEKFindAndLoadAcfPlugins(folder->c_str());
        TVEKEnableACFPlugins();
    }
    return 1;
}

int ReleaseShortTermCamera(intptr_t, float) {
    TVEKReleaseCamera();
    return 1;
}

int UnloadUserAircraftPlugins(intptr_t aircraft, float) {
    if (aircraft != 0) return 1;
    TVEKUnloadUserAircraftGroup();
    return 1;
}

int RepeatHeldCommands(intptr_t, float) {
    TVEKCommandRepeatHook();
    return 1;
}

int LoadSceneryPlugins(intptr_t sceneryPath, float) {
    if (const char* path = reinterpret_cast<const char*>(sceneryPath))
        TVEKFindAndLoadSceneryPlugins(path);
    return 1;
}

// What each host event does: first the message relayed to every plugin (0:
// none), with the event's parameter or 0, then the action, whose result the
// host gets (1 without an action).
struct EventRow {
    int message;
    bool relayParameter;
    int (*action)(intptr_t parameter, float time);
};

constexpr EventRow kEvents[] = {
    /* 0 */ {0, false, &FrameStart},
    /* 1 */ {0, false, &ReleaseShortTermCamera},
    /* 2 */ {101, false, nullptr},
    /* 3 */ {102, true, &LoadUserAircraftPlugins},
    /* 4 */ {103, false, nullptr},
    /* 5 */ {0, false, nullptr},
    /* 6 */ {104, false, nullptr},
    /* 7 */ {105, false, nullptr},
    /* 8 */ {106, true, &UnloadUserAircraftPlugins},
    /* 9 */ {0, false, &RepeatHeldCommands},
    /* 10 */ {0, false, &FlightLoopsPhase1},
    /* 11 */ {107, false, nullptr},
    /* 12 */ {0, false, &LoadSceneryPlugins},
    /* 13 */ {108, true, nullptr},
    /* 14 */ {109, true, nullptr},
    /* 15 */ {110, true, nullptr},
};

// Host notifications reach the plugins with the host as sender.
void RelayToPlugins(int message, intptr_t value) {
    StDispatchCallback host(TVEK_PLUGIN_VELKOR, TVEK_CALL_NONE);
    TVEKSendMessageToPlugin(TVEK_NO_PLUGIN_ID, message, reinterpret_cast<void*>(value));
}

}  // namespace

TVEK_API int TVEKEventHook(int event, intptr_t parameter, float time) {
    TVEK_MAIN_THREAD_ONLY(1);
    // Unsigned, so that negative events are unknown ones.
    const auto index = static_cast<unsigned>(event);
    if (index >= std::size(kEvents)) return 1;
    const EventRow& row = kEvents[index];
    if (row.message) RelayToPlugins(row.message, row.relayParameter ? parameter : 0);
    return row.action ? row.action(parameter, time) : 1;
}
