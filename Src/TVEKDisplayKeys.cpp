// Keys: the key sniffers that see every key before or after the windows, the
// hot keys that eat their combination, and the stages of the host's key
// press hook. The focused window's stage belongs to the windows.

#include "TVEKDiagnosticsHooks.h"
#include "TVEKDisplayInternal.h"
#include "TVEKHostTable.h"
#include "TVEKPluginTable.h"
#include "TVEKResourceList.h"
#include "TVEKText.h"

#include <TVEK/TVEKDisplay.h>

#include <string>

namespace {

struct TVEKKeyCallbackRecord : TVEKResource_t<TVEKKeyCallbackRecord> {
    TVEKKeySniffer_f callback;
    int beforeWindows;  // non-zero: key stage 0, else stage 2
    void* refcon;
};

struct TVEKHotKeyInfoRecord : TVEKResource_t<TVEKHotKeyInfoRecord> {
    char virtualKey;
    int flags;
    std::string description;
    TVEKHotKey_f callback;
    void* refcon;
};

TVEKResourceList<TVEKKeyCallbackRecord, TVEKHandleKind::kKeySniffer> gKeyCallbacks;
TVEKResourceList<TVEKHotKeyInfoRecord, TVEKHandleKind::kHotKey> gHotKeys;

constexpr int kHotKeyDescriptionBuffer = 512;

enum KeyStage { kKeyBeforeWindows = 0, kKeyFocusedWindow = 1, kKeyAfterWindows = 2 };

bool Matches(const TVEKKeyCallbackRecord& r, TVEKKeySniffer_f callback, int beforeWindows,
             void* refcon) {
    return r.callback == callback && r.beforeWindows == beforeWindows && r.refcon == refcon;
}

// A hot key removed during a walk is still found until the walk ends, as it
// is still listed and counted; it stays readable till then.
TVEKHotKeyInfoRecord* FindHotKey(const void* handle) { return gHotKeys.Find(handle); }

// The sniffers of one side; 0 when one of them ate the key.
int SniffKey(char key, int flags, char virtualKey, bool beforeWindows) {
    for (TVEKKeyCallbackRecord* r : gKeyCallbacks.LiveRecords()) {
        if ((r->beforeWindows != 0) != beforeWindows || !r->callback) continue;
        int passed = 1;
        TVEKDispatch(r->owner, TVEK_CALL_KEY_SNIFFER, [&] { passed = r->callback(key, flags, virtualKey, r->refcon); });
        if (passed == 0) return 0;
    }
    return 1;
}

// The first matching hot key of an enabled plugin fires and eats the key.
int FireHotKey(int flags, char virtualKey) {
    for (TVEKHotKeyInfoRecord* r : gHotKeys.LiveRecords()) {
        if (static_cast<unsigned char>(r->virtualKey) != static_cast<unsigned char>(virtualKey) ||
            r->flags != flags)
            continue;
        if (TVEKDispatch(r->owner, TVEK_CALL_HOT_KEY, [r] {
                if (r->callback) r->callback(r->refcon);
            }))
            return 0;
    }
    return 1;
}

}  // namespace

// ---- Key sniffers --------------------------------------------------------------------

TVEK_API int TVEKRegisterKeySniffer(TVEKKeySniffer_f callback, int beforeWindows, void* refcon) {
    TVEK_MAIN_THREAD_ONLY(0);
    for (TVEKKeyCallbackRecord* r : gKeyCallbacks.AllRecords())
        if (Matches(*r, callback, beforeWindows, refcon)) return 0;
    return gKeyCallbacks.Add(
               new TVEKKeyCallbackRecord{{gDispatchedPlugin}, callback, beforeWindows, refcon})
               ? 1
               : 0;
}

TVEK_API int TVEKUnregisterKeySniffer(TVEKKeySniffer_f callback, int beforeWindows, void* refcon) {
    TVEK_MAIN_THREAD_ONLY(0);
    return gKeyCallbacks.RemoveFirst([&](const TVEKKeyCallbackRecord& r) {
        return Matches(r, callback, beforeWindows, refcon);
    }) ? 1 : 0;
}

void TVEKKeySnifferCleanup(int plugin) {
    gKeyCallbacks.RemoveOwnedBy(plugin);
}

// ---- Hot keys ------------------------------------------------------------------------

TVEK_API TVEKHotKeyID TVEKRegisterHotKey(char virtualKey, TVEKKeyFlags flags,
                                         const char* description, TVEKHotKey_f callback,
                                         void* refcon) {
    TVEK_MAIN_THREAD_ONLY(nullptr);
    return gHotKeys.Add(new TVEKHotKeyInfoRecord{{gDispatchedPlugin}, virtualKey, flags,
                                                 description ? description : "", callback,
                                                 refcon});
}

TVEK_API void TVEKUnregisterHotKey(TVEKHotKeyID hotKey) {
    TVEK_MAIN_THREAD_ONLY();
    if (TVEKHotKeyInfoRecord* r = FindHotKey(hotKey)) gHotKeys.Remove(r);
}

TVEK_API int TVEKCountHotKeys(void) {
    TVEK_MAIN_THREAD_ONLY(0);
    int count = 0;
    for ([[maybe_unused]] TVEKHotKeyInfoRecord* r : gHotKeys.AllRecords()) ++count;
    return count;
}

TVEK_API TVEKHotKeyID TVEKGetNthHotKey(int index) {
    TVEK_MAIN_THREAD_ONLY(nullptr);
    if (index < 0) return nullptr;
    for (TVEKHotKeyInfoRecord* r : gHotKeys.AllRecords())
        if (index-- == 0) return r->handle();
    return nullptr;
}

TVEK_API void TVEKGetHotKeyInfo(TVEKHotKeyID hotKey, char* outVirtualKey, TVEKKeyFlags* outFlags,
                                char* outDescription, TVEKPluginID* outPlugin) {
    TVEK_MAIN_THREAD_ONLY();
    TVEKHotKeyInfoRecord* r = FindHotKey(hotKey);
    if (!r) return;
    if (outVirtualKey) *outVirtualKey = r->virtualKey;
    if (outFlags) *outFlags = r->flags;
    if (outDescription)
        strcpytrunc(outDescription, r->description.c_str(), kHotKeyDescriptionBuffer);
    if (outPlugin) *outPlugin = r->owner;
}

TVEK_API void TVEKSetHotKeyCombination(TVEKHotKeyID hotKey, char virtualKey, TVEKKeyFlags flags) {
    TVEK_MAIN_THREAD_ONLY();
    if (TVEKHotKeyInfoRecord* r = FindHotKey(hotKey)) {
        r->virtualKey = virtualKey;
        r->flags = flags;
    }
}

void TVEKHotKeyCleanup(int plugin) {
    gHotKeys.RemoveOwnedBy(plugin);
}

// ---- The host's key press hook -----------------------------------------------------

// stage 0: sniffers before the windows, then hot keys; 1: the focused window;
// 2: sniffers after the windows.
TVEK_API int TVEKKeyPressHook(char key, int flags, char virtualKey, int stage, void* window) {
    TVEK_MAIN_THREAD_ONLY(1);
    if (key == 0 && flags == 0 && virtualKey == 0) return 1;
    switch (stage) {
        case kKeyBeforeWindows:
            if (SniffKey(key, flags, virtualKey, true) == 0) return 0;
            return FireHotKey(flags, virtualKey);
        case kKeyFocusedWindow:
            return TVEKDeliverKeyToFocus(key, flags, virtualKey, window);
        case kKeyAfterWindows:
            return SniffKey(key, flags, virtualKey, false);
        default:
            return 1;
    }
}

void TVEKKeysCountRegistrations(int plugin, int* counts) {
    counts[TVEK_REG_KEY_SNIFFER] += gKeyCallbacks.CountOwnedBy(plugin);
    counts[TVEK_REG_HOT_KEY] += gHotKeys.CountOwnedBy(plugin);
}
