// The fuzz target: each input is a small program of calls, made by the host
// (every host entry point) and by several copies of one plugin, whose every
// entry point and callback runs more of the same program. Operands pick live,
// freed, null, forged, offset and cross-kind handles. After the program the
// library is shut down, and the target checks that nothing the plugins had is
// left and that every callback it saw ran in an open library with its owner
// current; then the library starts once more on the same plugins with nothing
// to do, where whatever outlived the first start shows. A failed check aborts,
// which libFuzzer reports as a crash.
//
// The input: byte 0 picks the host table and the host's mode, the rest is
// read as needed; every read past the end gives 0, which ends each program.

#include "FuzzProtocol.h"
#include "TVEKStandInHost.h"

#include <TVEK/TVEKDiagnostics.h>
#include <TVEK/TVEKHost.h>
#include <TVEK/TVEKInstance.h>
#include <TVEK/TVEKUtilities.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// ---- Failing ---------------------------------------------------------------------

// What the input did so far, printed with a failure: each step as who did
// it (h: the host, p<library>: a plugin, with its id), its depth and its
// number in HostOp or PluginOp, or a call that reached a plugin (c<kind>).
struct Step {
    char who;
    int library, id, depth, op;
};
std::vector<Step> gSteps;

void PrintSteps() {
    for (const Step& s : gSteps)
        std::fprintf(stderr, "%*s%c%d id %d: %d\n", 2 * s.depth, "", s.who, s.library, s.id, s.op);
}

[[noreturn]] void Fail(const char* what, long detail = 0) {
    PrintSteps();
    std::fprintf(stderr, "tvek-fuzz: check failed: %s (%ld)\n", what, detail);
    std::fflush(stderr);
    std::abort();
}

// ---- The input ---------------------------------------------------------------------

struct Input {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t at = 0;

    bool Done() const { return at >= size; }
    std::uint8_t Byte() { return at < size ? data[at++] : 0; }
    int Below(int n) { return n <= 0 ? 0 : Byte() % n; }
    // Rarely, and never once the input is used up.
    bool Chance(int oneIn) { return Below(oneIn) == oneIn - 1; }
    int SmallInt() { return static_cast<int>(static_cast<std::int8_t>(Byte())); }
    std::uint64_t Word() {
        std::uint64_t value = 0;
        for (int i = 0; i < 8; ++i) value = value << 8 | Byte();
        return value;
    }
};

Input gIn;

// ---- The simulator folder and the plugins' libraries --------------------------

// Where each copy of the plugin lies, relative to the simulator folder.
const char* const kPluginPlaces[] = {
    "Resources/plugins/p0.tvk",
    "Resources/plugins/p1.tvk",
    "Resources/plugins/Folder/lin_x64/Folder.tvk",
    "Aircraft/Fz/plugins/Acf/lin_x64/Acf.tvk",
    "Custom Scenery/Pkg/plugins/Scn/lin_x64/Scn.tvk",
};
constexpr int kLibraries = static_cast<int>(std::size(kPluginPlaces));

std::string gSim;  // ends with '/'

struct Library {
    std::string path;
    const FzTrampolines* t = nullptr;
    bool open = false;
};
std::array<Library, kLibraries> gLibraries;

std::string AircraftPath() { return gSim + "Aircraft/Fz/Fz.acf"; }
std::string SceneryPackage() { return gSim + "Custom Scenery/Pkg/"; }

// One folder per process, gone when the process exits; a job that crashes or
// is killed leaves its folder behind, in TMPDIR (which fuzz/run points into
// the build folder).
void MakeSimulatorFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tvek-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) Fail("mkdtemp");
    gSim = pattern + "/";
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(gSim, ignored);
    });
    for (int i = 0; i < kLibraries; ++i) {
        const fs::path target = gSim + kPluginPlaces[i];
        fs::create_directories(target.parent_path());
        fs::copy_file(TVEK_FUZZ_PLUGIN, target, fs::copy_options::overwrite_existing);
        gLibraries[i].path = target.string();
    }
    std::FILE* acf = std::fopen(AircraftPath().c_str(), "w");
    if (acf) std::fclose(acf);
}

// ---- What the plugins registered ----------------------------------------------------

// Each running plugin: the library its code is in and a serial of its own,
// so that an id given to a newer plugin does not count as the old one.
struct Running {
    int library;
    std::uint64_t serial;
};
std::map<int, Running> gRunning;  // by plugin id
std::uint64_t gNextSerial = 1;

// A callback the library was handed: who registered it. Its number is the
// refcon, so a callback knows which registration it belongs to.
struct Registration {
    int owner;  // plugin id
    std::uint64_t serial;
    int library;
};
std::vector<Registration> gRegistrations;
// A refcon: the tag, the session it was made in (each start of the library
// is one) and its registration's number from 1.
constexpr std::uintptr_t kRefTag = 0x5EC0000000000000u;
constexpr int kSessionShift = 24;
constexpr std::uintptr_t kIndexMask = (std::uintptr_t{1} << kSessionShift) - 1;
std::uintptr_t gSession = 0;

void* RefOf(std::size_t number) {
    return reinterpret_cast<void*>(kRefTag | (gSession & 0xFFFFFF) << kSessionShift | number);
}
// Whether ref was made by RefOf, in any session.
bool IsTaggedRef(const void* ref) {
    return (reinterpret_cast<std::uintptr_t>(ref) & ~std::uintptr_t{0xFFFFFFFFFFFF}) == kRefTag;
}
// A registration of this session, by its number from 1, or null.
const Registration* Registered(const void* ref) {
    if (!IsTaggedRef(ref)) return nullptr;
    const auto value = reinterpret_cast<std::uintptr_t>(ref);
    if ((value >> kSessionShift & 0xFFFFFF) != (gSession & 0xFFFFFF)) return nullptr;
    const std::uintptr_t number = value & kIndexMask;
    return number >= 1 && number <= gRegistrations.size() ? &gRegistrations[number - 1] : nullptr;
}
// One of the registrations so far, for the calls that look one up.
void* AnyRef() {
    const int n = static_cast<int>(gRegistrations.size());
    return n ? RefOf(1 + gIn.Below(n)) : nullptr;
}

enum Kind {
    kWindow,
    kHotKey,
    kFlightLoop,
    kMapLayer,
    kMenu,
    kProbe,
    kInstance,
    kDataRef,
    kObject,
    kCommandRef,
    kGuiWindow,  // also in kWindow
    kKinds
};
// Every handle the library ever gave out in this input, live or gone.
std::array<std::vector<void*>, kKinds> gHandles;
constexpr std::size_t kMaxHandles = 48;

void Keep(Kind kind, void* handle) {
    if (handle && gHandles[kind].size() < kMaxHandles) gHandles[kind].push_back(handle);
}

char gOutside[64];  // memory of the host's, not the library's

// A handle operand: mostly one the library gave out (maybe gone since), else
// null, a value the library never gave, a real one moved by 1 or 8, or one of
// another kind.
void* Handle(Kind kind) {
    const auto& pool = gHandles[kind];
    const int pick = gIn.Below(10);
    void* real = pool.empty() ? nullptr : pool[gIn.Below(static_cast<int>(pool.size()))];
    switch (pick) {
        case 0: return nullptr;
        case 1: {
            // Inside the library: one of its functions, or a dataref record.
            const auto& refs = gHandles[kDataRef];
            if (!refs.empty() && gIn.Chance(2)) return refs[gIn.Below(static_cast<int>(refs.size()))];
            return reinterpret_cast<void*>(&TVEKGetMyID);
        }
        case 2:
            if (gIn.Chance(2)) return gOutside + gIn.Below(sizeof gOutside);
            return reinterpret_cast<void*>(static_cast<std::uintptr_t>(gIn.Word()));
        case 3: return reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(real) + 1);
        case 4: return reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(real) + 8);
        case 5: {
            const auto& other = gHandles[(kind + 1 + gIn.Below(kKinds - 1)) % kKinds];
            return other.empty() ? nullptr : other[gIn.Below(static_cast<int>(other.size()))];
        }
        default: return real;
    }
}

// ---- The host -------------------------------------------------------------------

tvek_host::StandInHost* gHost = nullptr;
bool gLibraryUp = false;  // between initialization and the end of shutdown
int gDepth = 0;
int gOps = 0;
constexpr int kMaxDepth = 5;
constexpr int kMaxOps = 3000;

int PluginId() {
    const int count = TVEKCountPlugins();
    return gIn.Below(count + 2) - 1;
}

// Names plugins publish, then shared items, then the host's.
const char* const kDataNames[] = {"fuzz/a", "fuzz/b", "fuzz/c",
                                  "fuzz/shared/i", "fuzz/shared/f", "fuzz/shared/b",
                                  "sim/version/tvek_build_string",
                                  "sim/private/net_disables/ai_loc[1]"};
// Shared items last as long as the library, across its starts, so that each
// name keeps one type: the host shares them all before the program, and an
// input finds the same items whatever ran before it.
struct SharedItem {
    const char* name;
    int type;
};
constexpr SharedItem kShared[] = {{"fuzz/shared/i", 1}, {"fuzz/shared/f", 2}, {"fuzz/shared/b", 32}};
const char* const kCommandNames[] = {"fuzz/one", "fuzz/two", "sim/operation/pause_toggle",
                                     "sim/fuzz"};
const char* const kMaps[] = {"TVEK_MAP_USER_INTERFACE", "TVEK_MAP_IOS", "other"};

void* Ref(int owner, int library) {
    gRegistrations.push_back({owner, gRunning.count(owner) ? gRunning[owner].serial : 0, library});
    return RefOf(gRegistrations.size());
}

void RunProgram(int library);

// The window a host hands to an input hook: one of its own GUI-backed ones,
// or none, or one it kept too long or made up, but never a live classic
// window, which the library checks it is not given.
void* HostWindow() {
    if (gIn.Chance(2)) return nullptr;
    void* window = Handle(kGuiWindow);
    const auto& all = gHandles[kWindow];
    const auto& gui = gHandles[kGuiWindow];
    const bool classic = std::find(all.begin(), all.end(), window) != all.end() &&
                         std::find(gui.begin(), gui.end(), window) == gui.end();
    return classic ? nullptr : window;
}

// Host entry points that a host also calls while plugin code runs: the
// aircraft and scenery loads and unloads, messages, a new map.
void NestedHostOp() {
    switch (gIn.Below(6)) {
        case 0: TVEKEventHook(3, gIn.Below(2), 0.0f); break;
        case 1: TVEKEventHook(8, gIn.Below(2), 0.0f); break;
        case 2: {
            const std::string package = SceneryPackage();
            TVEKEventHook(12, reinterpret_cast<intptr_t>(package.c_str()), 0.0f);
            break;
        }
        case 3: {
            static const int kRelayed[] = {2, 4, 6, 7, 11, 13, 14, 15, 5, 99, -1};
            TVEKEventHook(kRelayed[gIn.Below(std::size(kRelayed))], gIn.SmallInt(), 0.0f);
            break;
        }
        case 4: TVEKMapCreated(kMaps[gIn.Below(3)]); break;
        case 5: gHost->CompleteOldestAsyncLoad(gIn.Chance(3)); break;
    }
}


// What a host tool asks: any answer must be readable, whatever it is asked.
void DiagnosticsWindow(const TVEKDiagnosticsWindow* window, void*) {
    if (!window || window->owner < 0 || window->owner >= TVEKCountPlugins())
        Fail("a window of no plugin listed");
}

void DiagnosticsOp() {
    switch (gIn.Below(4)) {
        case 0: {
            int counts[TVEK_REG_KIND_COUNT + 2];
            std::memset(counts, 0x55, sizeof counts);
            const int size = gIn.Below(TVEK_REG_KIND_COUNT + 3) - 1;
            const int filled = TVEKDiagnosticsCountRegistrations(PluginId(), counts, size);
            if (filled < 0 || filled > std::max(size, 0)) Fail("counts filled past their size", filled);
            for (int i = filled; i < TVEK_REG_KIND_COUNT + 2; ++i)
                if (counts[i] != 0x55555555) Fail("a count written past what was filled", i);
            break;
        }
        case 1: TVEKDiagnosticsEnumerateWindows(DiagnosticsWindow, nullptr); break;
        case 2: {
            const char* a = TVEKDiagnosticsRegistrationName(gIn.Below(TVEK_REG_KIND_COUNT + 4) - 2);
            const char* b = TVEKDiagnosticsCallName(gIn.Below(TVEK_CALL_KIND_COUNT + 4) - 2);
            if (a) (void)std::strlen(a);
            if (b) (void)std::strlen(b);
            break;
        }
        case 3: {
            TVEKPluginID plugin = -7;
            TVEKDiagnosticsCurrentCall(&plugin);
            if (plugin != TVEKGetMyID()) Fail("the current call names another plugin", plugin);
            break;
        }
    }
}

void HostOp() {
    const int op = gIn.Below(17);
    gSteps.push_back({'h', 0, TVEKGetMyID(), gDepth, op});
    switch (op) {
        case 0:
        case 1: {
            // A plugin does something: its message receiver runs the program.
            const int id = PluginId();
            TVEKSendMessageToPlugin(id, 0x7E570001, nullptr);
            break;
        }
        case 2: gHost->RunFrames(1, 0.05f); break;
        case 3: {
            static const int kEvents[] = {0, 10, 9, 1};
            TVEKEventHook(kEvents[gIn.Below(4)], 0, gHost->ElapsedTime());
            break;
        }
        case 4: gHost->DrawFrame(gIn.Below(2)); break;
        case 5: {
            void* window = HostWindow();
            TVEKMouseClickHook(gIn.Below(1024), gIn.Below(768), gIn.Below(3), gIn.Below(3), window);
            break;
        }
        case 6: {
            void* window = HostWindow();
            static const char kKeys[] = {'A', 'H', 0x0D, 0x1B, 0x70};
            const char key = kKeys[gIn.Below(5)];
            TVEKKeyPressHook(key, gIn.Below(16), key, gIn.Below(3), window);
            break;
        }
        case 7: {
            void* window = HostWindow();
            if (gIn.Chance(2))
                TVEKCursorHook(gIn.Below(1024), gIn.Below(768), window);
            else
                TVEKScrollWheelHook(gIn.Below(1024), gIn.Below(768), gIn.Below(2), gIn.SmallInt(),
                                    window);
            break;
        }
        case 8: {
            float v[7] = {};
            TVEKCameraHook(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]);
            break;
        }
        case 9: {
            void* command = Handle(kCommandRef);
            const int phase = gIn.Below(3);
            TVEKCommandHook(command, phase == 0, phase == 2, gIn.Below(2));
            break;
        }
        case 10: {
            const auto& menus = gHost->Menus();
            void* hostMenu = menus.empty() || gIn.Chance(4)
                                 ? reinterpret_cast<void*>(gIn.Word())
                                 : menus[gIn.Below(static_cast<int>(menus.size()))].handle;
            int mark = 0;
            switch (gIn.Below(3)) {
                case 0: TVEKMenuHook(gIn.Below(24)); break;
                case 1: TVEKCheckMenuHook(hostMenu, gIn.Below(6) - 1, &mark); break;
                case 2: TVEKMenuItemEnabled(hostMenu, gIn.Below(6) - 1); break;
            }
            break;
        }
        case 11: {
            if (gIn.Chance(2)) {
                gHost->AskAboutPlanes();
            } else {
                char name[512] = "", path[512] = "";
                TVEKUpdatePlaneNameAndPath(gIn.Below(22) - 1, name, path);
                TVEKGetNumberPlanesToHandle(gIn.Below(30), gIn.Below(2));
            }
            break;
        }
        case 12: {
            float bounds[4] = {0, 0, 100, 100};
            void* layer = Handle(kMapLayer);
            switch (gIn.Below(4)) {
                case 0: TVEKNeedsMapLayerDrawingHooks(); break;
                case 1: TVEKDoMapLayerDrawingHook(layer, bounds, 1.0f, 1.0f, 0, nullptr); break;
                case 2: TVEKDoMapLayerPrepareCacheHook(layer, bounds, nullptr); break;
                case 3: TVEKMapLayerWillBeDeleted(layer); break;
            }
            break;
        }
        case 13: gHost->CompleteAsyncLoads(gIn.Chance(3)); break;
        case 14: {
            if (!gHost->IsSimulator()) break;
            void* command = Handle(kCommandRef);
            if (gIn.Chance(2))
                gHost->PressCommand(command);
            else
                gHost->ReleaseCommand(command);
            break;
        }
        case 15: NestedHostOp(); break;
        case 16: DiagnosticsOp(); break;
    }
}

// ---- What a plugin does -----------------------------------------------------------

void PluginOp(int library) {
    const int me = TVEKGetMyID();
    const FzTrampolines& t = *gLibraries[library].t;
    auto ref = [&] { return Ref(me, library); };
    auto coin = [] { return gIn.Below(2); };
    const int op = gIn.Below(60);
    gSteps.push_back({'p', library, me, gDepth, op});
    switch (op) {
        // Windows.
        case 0: {
            TVEKWindowParams p{};
            p.structSize = gIn.Chance(4) ? TVEK_WINDOW_PARAMS_CLASSIC : TVEK_WINDOW_PARAMS_GUI;
            if (gIn.Chance(16)) p.structSize = gIn.SmallInt();
            p.left = gIn.Below(800);
            p.top = 600 - gIn.Below(300);
            p.right = p.left + gIn.Below(300);
            p.bottom = p.top - gIn.Below(300);
            p.visible = !gIn.Chance(4);
            p.drawFunc = t.windowDraw;
            p.mouseFunc = t.windowMouse;
            p.keyFunc = t.windowKey;
            p.cursorFunc = t.windowCursor;
            p.wheelFunc = t.windowWheel;
            p.refcon = ref();
            p.layer = gIn.Below(5);
            p.rightClickFunc = t.windowMouse;
            void* window = TVEKCreateWindowEx(gIn.Chance(16) ? nullptr : &p);
            Keep(kWindow, window);
            if (p.structSize == TVEK_WINDOW_PARAMS_GUI) Keep(kGuiWindow, window);
            break;
        }
        case 1:
            Keep(kWindow, TVEKCreateWindow(gIn.Below(500), 700, 600, 100, coin(), t.windowDraw,
                                           t.windowKey, t.windowMouse, ref()));
            break;
        case 2: TVEKDestroyWindow(Handle(kWindow)); break;
        case 3: TVEKTakeKeyboardFocus(gIn.Chance(4) ? nullptr : Handle(kWindow)); break;
        case 4: {
            void* w = Handle(kWindow);
            int l = 0, tp = 0, r = 0, b = 0;
            switch (gIn.Below(8)) {
                case 0: TVEKGetWindowGeometry(w, &l, &tp, &r, &b); break;
                case 1: TVEKSetWindowGeometry(w, gIn.Below(500), 500, 700, gIn.Below(400)); break;
                case 2: TVEKGetWindowGeometryOS(w, &l, &tp, &r, &b); break;
                case 3: TVEKSetWindowGeometryOS(w, 1, 2, 3, 4); break;
                case 4: TVEKGetWindowGeometryVR(w, &l, &tp); break;
                case 5: TVEKSetWindowGeometryVR(w, 10, 10); break;
                case 6: TVEKWindowIsPoppedOut(w); TVEKWindowIsInVR(w); break;
                case 7: TVEKHasKeyboardFocus(w); TVEKIsWindowInFront(w); break;
            }
            break;
        }
        case 5: {
            void* w = Handle(kWindow);
            switch (gIn.Below(5)) {
                case 0: TVEKSetWindowIsVisible(w, coin()); break;
                case 1: TVEKGetWindowIsVisible(w); break;
                case 2: TVEKBringWindowToFront(w); break;
                case 3: {
                    // Only a refcon of one's own: the callbacks tell their owner by it.
                    const Registration* old = Registered(TVEKGetWindowRefCon(w));
                    if (old && old->owner == me) TVEKSetWindowRefCon(w, ref());
                    break;
                }
                case 4:
                    TVEKSetWindowPositioningMode(w, gIn.Below(5), -1);
                    TVEKSetWindowTitle(w, "fuzz");
                    break;
            }
            break;
        }
        // Draw callbacks and keys.
        case 6:
            TVEKRegisterDrawCallback(coin() ? t.draw : nullptr, gIn.Below(8) * 5 + gIn.Below(3),
                                     coin(), ref());
            break;
        case 7: {
            // The same pair again finds a registration of its own, maybe.
            void* r = AnyRef();
            if (gIn.Chance(2))
                TVEKUnregisterDrawCallback(t.draw, gIn.Below(8) * 5 + gIn.Below(3), coin(), r);
            else
                TVEKUnregisterKeySniffer(t.sniffer, coin(), r);
            break;
        }
        case 8: TVEKRegisterKeySniffer(t.sniffer, coin(), ref()); break;
        case 9: {
            static const char kKeys[] = {'A', 'H', 0x0D};
            Keep(kHotKey, TVEKRegisterHotKey(kKeys[gIn.Below(3)], gIn.Below(4), "fuzz",
                                             coin() ? t.hotKey : nullptr, ref()));
            break;
        }
        case 10: TVEKUnregisterHotKey(Handle(kHotKey)); break;
        case 11: {
            void* h = gIn.Chance(2) ? TVEKGetNthHotKey(gIn.Below(6) - 1) : Handle(kHotKey);
            char vk = 0, description[512];
            int flags = 0, plugin = 0;
            if (coin())
                TVEKGetHotKeyInfo(h, &vk, &flags, description, &plugin);
            else
                TVEKSetHotKeyCombination(h, 'A', gIn.Below(4));
            TVEKCountHotKeys();
            break;
        }
        // Flight loops.
        case 12: {
            TVEKFlightLoopParams p{24, gIn.Below(3), coin() || coin() ? t.flightLoop : nullptr, ref()};
            if (gIn.Chance(8)) p.structSize = gIn.SmallInt();
            Keep(kFlightLoop, TVEKCreateFlightLoop(gIn.Chance(16) ? nullptr : &p));
            break;
        }
        case 13:
            TVEKScheduleFlightLoop(Handle(kFlightLoop), static_cast<float>(gIn.Below(4) - 1) * 0.5f,
                                   coin());
            break;
        case 14: TVEKDestroyFlightLoop(Handle(kFlightLoop)); break;
        case 15: {
            // Registering takes a refcon of one's own; the others may name anyone's.
            void* r = AnyRef();
            switch (gIn.Below(3)) {
                case 0: TVEKRegisterFlightLoopCallback(t.flightLoop, gIn.Below(3) * 0.5f - 0.5f, ref()); break;
                case 1: TVEKUnregisterFlightLoopCallback(t.flightLoop, r); break;
                case 2: TVEKSetFlightLoopCallbackInterval(t.flightLoop, gIn.Below(3) - 1.0f, coin(), r); break;
            }
            break;
        }
        // Commands.
        case 16: {
            const char* name = kCommandNames[gIn.Below(4)];
            Keep(kCommandRef, coin() ? TVEKFindCommand(name) : TVEKCreateCommand(name, "fuzz"));
            break;
        }
        case 17: {
            void* c = Handle(kCommandRef);
            switch (gIn.Below(3)) {
                case 0: TVEKCommandBegin(c); break;
                case 1: TVEKCommandEnd(c); break;
                case 2: TVEKCommandOnce(c); break;
            }
            break;
        }
        case 18: TVEKRegisterCommandHandler(Handle(kCommandRef), t.command, coin(), ref()); break;
        case 19: {
            void* r = AnyRef();
            TVEKUnregisterCommandHandler(Handle(kCommandRef), t.command, coin(), r);
            break;
        }
        // Menus.
        case 20: {
            void* parent = gIn.Chance(3) ? nullptr : gIn.Chance(3) ? TVEKFindPluginsMenu() : Handle(kMenu);
            Keep(kMenu, TVEKCreateMenu("fuzz", parent, gIn.Below(4) - 1, coin() ? t.menu : nullptr,
                                       ref()));
            break;
        }
        case 21: TVEKDestroyMenu(Handle(kMenu)); break;
        case 22: {
            void* m = gIn.Chance(4) ? TVEKFindPluginsMenu() : gIn.Chance(4) ? TVEKFindAircraftMenu() : Handle(kMenu);
            switch (gIn.Below(4)) {
                case 0: TVEKAppendMenuItem(m, "item", ref()); break;
                case 1: TVEKAppendMenuItemWithCommand(m, "cmd", Handle(kCommandRef)); break;
                case 2: TVEKAppendMenuSeparator(m); break;
                case 3: TVEKClearAllMenuItems(m); break;
            }
            break;
        }
        case 23: {
            void* m = gIn.Chance(4) ? TVEKFindPluginsMenu() : Handle(kMenu);
            const int index = gIn.Below(5) - 1;
            int check = 0;
            switch (gIn.Below(5)) {
                case 0: TVEKSetMenuItemName(m, index, "renamed"); break;
                case 1: TVEKCheckMenuItem(m, index, gIn.Below(3)); break;
                case 2: TVEKCheckMenuItemState(m, index, &check); break;
                case 3: TVEKEnableMenuItem(m, index, coin()); break;
                case 4: TVEKRemoveMenuItem(m, index); break;
            }
            break;
        }
        // Maps.
        case 24: TVEKRegisterMapCreationHook(t.mapCreated, ref()); break;
        case 25: {
            TVEKMapLayerParams p{};
            p.structSize = gIn.Chance(16) ? gIn.SmallInt() : 88;
            p.mapIdentifier = kMaps[gIn.Below(3)];
            p.layerKind = gIn.Below(2);
            p.willBeDeletedFunc = coin() ? t.mapDeleted : nullptr;
            p.prepareCacheFunc = t.mapPrepare;
            p.drawFunc = t.mapDraw;
            p.iconFunc = coin() ? t.mapDraw : nullptr;
            p.labelFunc = t.mapDraw;
            p.showToggle = 1;
            p.layerName = "fuzz";
            p.refcon = ref();
            Keep(kMapLayer, TVEKCreateMapLayer(gIn.Chance(16) ? nullptr : &p));
            break;
        }
        case 26: TVEKDestroyMapLayer(Handle(kMapLayer)); break;
        case 27:
            if (coin())
                TVEKDrawMapIconFromSheet(Handle(kMapLayer), "sheet.png", 0, 0, 1, 1, 0, 0, 0, 1, 0);
            else
                TVEKDrawMapLabel(Handle(kMapLayer), "label", 0, 0, 0, 0);
            break;
        // Scenery and instances.
        case 28: Keep(kProbe, TVEKCreateProbe(gIn.Below(2))); break;
        case 29: TVEKDestroyProbe(Handle(kProbe)); break;
        case 30: {
            TVEKProbeInfo_t info{};
            info.structSize = gIn.Chance(8) ? 12 : 44;
            TVEKProbeTerrainXYZ(Handle(kProbe), 0, 0, 0, gIn.Chance(8) ? nullptr : &info);
            break;
        }
        case 31:
            if (coin())
                Keep(kObject, TVEKLoadObject(gIn.Chance(6) ? nullptr : "fuzz.obj"));
            else
                TVEKLoadObjectAsync("fuzz.obj", coin() ? t.objectLoaded : nullptr, ref());
            break;
        case 32: TVEKUnloadObject(Handle(kObject)); break;
        case 33: {
            TVEKDrawInfo_t where[2] = {{28, 0, 0, 0, 0, 0, 0}, {28, 1, 1, 1, 0, 0, 0}};
            if (gIn.Chance(4)) where[1].structSize = 0;
            TVEKDrawObjects(Handle(kObject), gIn.Below(3), where, 0, 0);
            break;
        }
        case 34: {
            static const char* kNames[] = {"fuzz/a", nullptr};
            Keep(kInstance, TVEKCreateInstance(Handle(kObject), coin() ? kNames : nullptr));
            break;
        }
        case 35: TVEKDestroyInstance(Handle(kInstance)); break;
        case 36: {
            TVEKDrawInfo_t where{28, 1, 2, 3, 0, 0, 0};
            const float data[2] = {1, 2};
            TVEKInstanceSetPosition(Handle(kInstance), coin() ? &where : nullptr, data);
            break;
        }
        // The other aircraft and the camera.
        case 37: {
            const char* models[] = {"", "Aircraft/Fz/Fz.acf", nullptr};
            TVEKAcquirePlanes(coin() ? models : nullptr, coin() ? t.planes : nullptr, ref());
            break;
        }
        case 38:
            switch (gIn.Below(6)) {
                case 0: TVEKReleasePlanes(); break;
                case 1: TVEKSetActiveAircraftCount(gIn.Below(25) - 2); break;
                case 2: TVEKSetAircraftModel(gIn.Below(22) - 1, AircraftPath().c_str()); break;
                case 3: TVEKDrawAircraft(gIn.Below(22) - 1, 0, 0, 0, 0, 0, 0, 1, nullptr); break;
                case 4: TVEKDisableAIForPlane(gIn.Below(22) - 1); break;
                case 5: {
                    int total = 0, active = 0, controller = 0;
                    TVEKCountAircraft(&total, &active, &controller);
                    break;
                }
            }
            break;
        case 39:
            if (coin())
                TVEKControlCamera(gIn.Below(3), coin() ? t.camera : nullptr, ref());
            else
                TVEKDontControlCamera();
            break;
        case 40:
            TVEKSetUsersAircraft(coin() ? AircraftPath().c_str() : "Aircraft/None/None.acf");
            break;
        // Datarefs and shared data.
        case 41: {
            void* r = ref();
            Keep(kDataRef,
                 TVEKRegisterDataAccessor(kDataNames[gIn.Below(3)], gIn.Below(64), coin(), t.readInt,
                                          t.writeInt, t.readFloat, t.writeFloat, t.readDouble,
                                          t.writeDouble, t.readIntArray, t.writeIntArray,
                                          t.readFloatArray, t.writeFloatArray, t.readBytes,
                                          t.writeBytes, r, r));
            break;
        }
        case 42: TVEKUnregisterDataAccessor(Handle(kDataRef)); break;
        case 43: Keep(kDataRef, TVEKFindDataRef(kDataNames[gIn.Below(std::size(kDataNames))])); break;
        case 44: {
            void* d = Handle(kDataRef);
            int ints[8] = {};
            float floats[8] = {};
            char bytes[16] = {};
            const int offset = gIn.Below(4) - 1;
            const int count = gIn.Below(10) - 1;
            switch (gIn.Below(12)) {
                case 0: TVEKGetDatai(d); break;
                case 1: TVEKSetDatai(d, gIn.SmallInt()); break;
                case 2: TVEKGetDataf(d); break;
                case 3: TVEKSetDataf(d, 1.5f); break;
                case 4: TVEKGetDatad(d); break;
                case 5: TVEKSetDatad(d, 2.5); break;
                case 6: TVEKGetDatavi(d, coin() ? ints : nullptr, offset, count < 0 ? 0 : count % 8); break;
                case 7: TVEKSetDatavi(d, ints, offset, count < 0 ? 0 : count % 8); break;
                case 8: TVEKGetDatavf(d, coin() ? floats : nullptr, offset, count < 0 ? 0 : count % 8); break;
                case 9: TVEKSetDatavf(d, floats, offset, count < 0 ? 0 : count % 8); break;
                case 10: TVEKGetDatab(d, coin() ? bytes : nullptr, offset, count < 0 ? 0 : count); break;
                case 11: TVEKSetDatab(d, bytes, offset, count < 0 ? 0 : count); break;
            }
            TVEKIsDataRefGood(d);
            TVEKGetDataRefTypes(d);
            TVEKCanWriteDataRef(d);
            break;
        }
        case 45: {
            // Now and then with the wrong type, which is refused.
            const SharedItem& item = kShared[gIn.Below(std::size(kShared))];
            const char* name = item.name;
            const int type = gIn.Chance(4) ? kShared[gIn.Below(std::size(kShared))].type : item.type;
            if (coin() || gRegistrations.empty())
                TVEKShareData(name, type, coin() ? t.dataChanged : nullptr, ref());
            else
                TVEKUnshareData(name, type, t.dataChanged, AnyRef());
            break;
        }
        // Plugins, messages, features.
        case 46:
        case 47: TVEKEnablePlugin(PluginId()); break;
        case 48:
        case 49: TVEKDisablePlugin(PluginId()); break;
        case 50: TVEKReloadPlugins(); break;
        case 51:
        case 52: TVEKSendMessageToPlugin(PluginId(), gIn.Chance(2) ? 0x7E570001 : gIn.Below(4), nullptr); break;
        case 53:
            switch (gIn.Below(4)) {
                case 0: TVEKSetErrorCallback(coin() ? t.error : nullptr); break;
                case 1: TVEKEnableFeature(coin() ? "TVEK_WANTS_REFLECTIONS" : "bad", coin()); break;
                case 2: TVEKEnumerateFeatures(t.feature, ref()); break;
                case 3: TVEKGetAllMonitorBoundsGlobal(t.monitor, ref()); break;
            }
            break;
        case 54: {
            char name[256], path[256], signature[256], description[256];
            TVEKGetPluginInfo(PluginId(), name, path, signature, description);
            TVEKIsPluginEnabled(PluginId());
            TVEKFindPluginBySignature("fuzz.p0");
            break;
        }
        case 55: TVEKIsCameraBeingControlled(nullptr); break;
        // What the host does while plugin code runs.
        case 56:
        case 57:
        case 58: NestedHostOp(); break;
        case 59: {
            int x = 0, y = 0;
            TVEKGetMouseLocation(&x, &y);
            TVEKGetScreenSize(&x, &y);
            break;
        }
    }
}

// One step of a program run by the plugin whose code is in library.
void RunProgram(int library) {
    if (gDepth >= kMaxDepth) return;
    ++gDepth;
    const int steps = gIn.Below(5);
    for (int i = 0; i < steps && gOps < kMaxOps; ++i, ++gOps) PluginOp(library);
    --gDepth;
}

// ---- What the plugins receive ----------------------------------------------------

// A call from the plugin in library: its library is open and, for a callback,
// the plugin current is the one that registered it, still running.
void CheckCall(int library, const FzCall& call) {
    if (library < 0 || library >= kLibraries) Fail("a call from an unknown library", library);
    if (!gLibraries[library].open) Fail("a callback ran in a closed library", library);
    if (!gLibraryUp) Fail("a plugin ran after the shutdown", call.kind);
    const int current = TVEKGetMyID();
    TVEKPluginID calling = -7;
    const int kind = TVEKDiagnosticsCurrentCall(&calling);
    if (calling != current || kind == TVEK_CALL_NONE)
        Fail("plugin code ran with the current call saying otherwise", kind);
    if (!call.ref) {
        const auto running = gRunning.find(current);
        if (running == gRunning.end() || running->second.library != library)
            Fail("an entry point ran with another plugin current", call.kind);
        return;
    }
    const Registration* registered = Registered(call.ref);
    if (!registered) {
        if (IsTaggedRef(call.ref)) Fail("a callback registered before the last start of the library ran", call.kind);
        Fail("a callback got a refcon nobody gave", call.kind);
    }
    const Registration& r = *registered;
    if (r.library != library) Fail("a callback ran in another plugin's library", call.kind);
    if (current != r.owner) Fail("a callback ran with a plugin current other than its owner", call.kind);
    const auto running = gRunning.find(r.owner);
    if (running == gRunning.end() || running->second.serial != r.serial)
        Fail("a callback of a plugin that has gone ran", call.kind);
}

int Opened(const char* path, const FzTrampolines* trampolines) {
    for (int i = 0; i < kLibraries; ++i)
        if (gLibraries[i].path == path) {
            if (gLibraries[i].open) Fail("a library opened twice", i);
            gLibraries[i].open = true;
            gLibraries[i].t = trampolines;
            return i;
        }
    Fail("a plugin library at an unknown path");
}

void Closed(int library) {
    if (library >= 0 && library < kLibraries) gLibraries[library].open = false;
    // Its plugins have gone with it.
    std::erase_if(gRunning, [library](const auto& entry) { return entry.second.library == library; });
}

int Start(int library, char* name, char* signature, char* description) {
    if (!gLibraries[library].open) Fail("a start ran in a closed library", library);
    const int id = TVEKGetMyID();
    gSteps.push_back({'s', library, id, gDepth, 0});
    gRunning[id] = {library, gNextSerial++};
    const char* base = std::strrchr(gLibraries[library].path.c_str(), '/') + 1;
    std::snprintf(name, 256, "Fuzz %s", base);
    // Now and then two plugins claim one signature.
    std::snprintf(signature, 256, "fuzz.%s", gIn.Chance(24) ? "same" : base);
    std::snprintf(description, 256, "fuzz plugin");
    RunProgram(library);
    return gIn.Chance(24) ? 0 : 1;
}

double Call(int library, const FzCall* callPointer) {
    const FzCall& call = *callPointer;
    gSteps.push_back({'c', library, TVEKGetMyID(), gDepth, call.kind});
    CheckCall(library, call);
    RunProgram(library);
    switch (call.kind) {
        case FZ_STOP:
            // What runs now is its cleanup; its id may be given again after.
            return 0;
        case FZ_ENABLE: return gIn.Chance(8) ? 0 : 1;
        case FZ_DRAW:
        case FZ_WINDOW_MOUSE:
        case FZ_WINDOW_WHEEL:
        case FZ_SNIFFER:
        case FZ_COMMAND:
        case FZ_WINDOW_CURSOR: return gIn.Below(3) == 0 ? 0 : 1;
        case FZ_FLIGHT_LOOP: {
            static const float kIntervals[] = {-1.0f, 0.0f, 0.05f, 1.0f, -3.0f};
            return kIntervals[gIn.Below(5)];
        }
        case FZ_CAMERA: {
            auto* position = static_cast<TVEKCameraPosition_t*>(call.p);
            if (position) position->zoom = 2.0f;
            return gIn.Below(3) == 0 ? 0 : 1;
        }
        case FZ_DATA_READ: return gIn.SmallInt();
        case FZ_DATA_READ_ARRAY: {
            // As a well-behaved publisher: at most max elements.
            const int have = 4;
            if (!call.p) return have;
            const int offset = call.i[0], max = call.i[1], size = call.i[2];
            if (offset < 0 || offset >= have || max <= 0) return 0;
            const int n = std::min(max, have - offset);
            std::memset(call.p, 0x11, static_cast<std::size_t>(n) * size);
            return n;
        }
        default: return 0;
    }
}

const FzHarness kHarness = {Opened, Closed, Start, Call};

// ---- One input -----------------------------------------------------------------

// The host tables the library accepts: the oldest (version 1, shorter than
// the 115-slot table), one between, today's and a longer one of a later
// version.
struct Table {
    int version;
    std::uint32_t size;
};
constexpr Table kTables[] = {{1, 920}, {3, 920}, {4, 928}, {5, 936}};

// The lists' own invariants are findings. The library's other checks look
// at what the host or a plugin did (a visible window the host hid, a classic
// window handed to an input hook) and fire by design on such input.
void FailedCheck(const char* condition, const char* file, int line) {
    if (!file || !std::strstr(file, "TVEKResourceList.h")) return;
    std::fprintf(stderr, "tvek-fuzz: %s (%s:%d)\n", condition, file, line);
    Fail("a consistency check of the lists failed", line);
}

void CheckNothingLeft(tvek_host::StandInHost& host) {
    if (TVEKCountPlugins() != 0) Fail("plugin records left after shutdown", TVEKCountPlugins());
    for (int i = 0; i < kLibraries; ++i)
        if (gLibraries[i].open) Fail("a plugin library left open after shutdown", i);
    if (!host.Windows().empty()) Fail("windows left with the host", host.Windows().size());
    if (!host.MapLayers().empty()) Fail("map layers left with the host", host.MapLayers().size());
    if (!host.Instances().empty()) Fail("instances left with the host", host.Instances().size());
    if (TVEKCountHotKeys() != 0) Fail("hot keys left", TVEKCountHotKeys());
    if (TVEKIsCameraBeingControlled(nullptr)) Fail("the camera still controlled");
    int total = 0, active = 0, controller = 0;
    TVEKCountAircraft(&total, &active, &controller);
    if (controller != TVEK_NO_PLUGIN_ID) Fail("the other aircraft still owned", controller);
    if (!TVEKHasKeyboardFocus(nullptr)) Fail("the keyboard focus not with the host");
    if (TVEKNeedsMapLayerDrawingHooks()) Fail("map layer callbacks left");
    for (int kind = 1; kind <= 26; ++kind)
        if (TVEKNeedsDrawingHook(kind, 0) || TVEKNeedsDrawingHook(kind, 1))
            Fail("draw callbacks left", kind);
    const auto focus = host.CallsTo(7);
    if (!focus.empty() && focus.back().args != "0, 0")
        Fail("the host was last told the focus is with a window");
    // Nothing of theirs runs any more: every callback would fail the checks.
    host.RunFrames(2, 0.05f);
    host.DrawFrame(0);
    TVEKKeyPressHook('A', 0, 'A', 0, nullptr);
    TVEKMouseClickHook(100, 100, 1, 0, nullptr);
    TVEKMapCreated("TVEK_MAP_USER_INTERFACE");
}

}  // namespace

extern "C" const FzHarness gTvekFuzzHarness = kHarness;

// The shared sanitizer runtime comes after the C++ library that libFuzzer
// brings in; neither replaces the other's functions.
extern "C" const char* __asan_default_options() { return "verify_asan_link_order=0"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    MakeSimulatorFolder();
    return 0;
}

namespace {

void LeftoversHeard(TVEKPluginID, const int* counts, void*) {
    int sum = 0;
    for (int i = 0; i < TVEK_REG_KIND_COUNT; ++i) sum += counts[i] < 0;
    if (sum) Fail("a negative count of leftovers");
}

void ReportHeard(TVEKPluginID, int report, const char* text, void*) {
    if (report < TVEK_REPORT_ERROR || report > TVEK_REPORT_WRONG_THREAD) Fail("a report of no kind", report);
    if (!text) Fail("a report without text");
    (void)std::strlen(text);
}

constexpr int kMainPlugins = 3;

// What a host does in a frame or two, with plugins that do nothing more: the
// second session's program. Whatever the first left behind runs here and
// fails the checks, and the main plugins are all there and enabled
// throughout, the aircraft's unloading included.
void QuietSession(tvek_host::StandInHost& host) {
    auto allThere = [](const char* when) {
        if (TVEKCountPlugins() != kMainPlugins + 1) Fail(when, TVEKCountPlugins());
        for (int id = 1; id <= kMainPlugins; ++id)
            if (!TVEKIsPluginEnabled(id)) Fail(when, id);
    };
    allThere("a main plugin missing or disabled after a new start");
    host.RunFrames(2, 0.05f);
    host.DrawFrame(0);
    host.DrawFrame(1);
    TVEKKeyPressHook('A', 0, 'A', 0, nullptr);
    TVEKMouseClickHook(100, 100, 1, 0, nullptr);
    TVEKMouseClickHook(100, 100, 0, 0, nullptr);
    TVEKMapCreated("TVEK_MAP_USER_INTERFACE");
    TVEKMapCreated("TVEK_MAP_IOS");
    host.AskAboutPlanes();
    TVEKEventHook(8, 0, 0.0f);
    allThere("a main plugin gone with the aircraft");
}

// One start of the library, the input's program (or the quiet one), the
// shutdown and the checks.
void RunSession(std::uint8_t header, bool quiet) {
    ++gSession;
    gRegistrations.clear();
    for (auto& pool : gHandles) pool.clear();
    gRunning.clear();
    gDepth = 0;
    tvek_host::StandInHost host;
    gHost = &host;
    host.SetSystemPath(gSim);
    host.SetUserAircraft(AircraftPath(), "Fz.acf");
    const Table& table = kTables[header % std::size(kTables)];
    host.Hooks().version = table.version;
    host.Hooks().size = table.size;
    if (header & 0x04) host.BehaveAsSimulator();
    // Without a handler the host turns the library's checks off.
    host.Hooks().assertionHandler = (header & 0x08) ? nullptr : FailedCheck;
    host.PublishHostDataRefs();
    // Now and then a host tool listens: what it is told must be readable.
    TVEKDiagnosticsSetLeftoverSink(header & 0x10 ? LeftoversHeard : nullptr, nullptr);
    TVEKDiagnosticsSetReportSink(header & 0x20 ? ReportHeard : nullptr, nullptr);
    for (const SharedItem& item : kShared) TVEKShareData(item.name, item.type, nullptr, nullptr);
    gLibraryUp = true;
    host.Initialize();
    if (quiet) QuietSession(host);
    while (!gIn.Done() && gOps < kMaxOps) {
        ++gOps;
        HostOp();
    }
    host.Shutdown();
    gLibraryUp = false;
    CheckNothingLeft(host);
    gHost = nullptr;
}

}  // namespace

// Each input runs twice: the program, then a second start of the library on
// the same plugins with nothing more to do, in which anything of the first
// that outlived its shutdown (a callback still registered, say) shows.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    gIn = Input{data, size, 0};
    gSteps.clear();
    gOps = 0;
    const std::uint8_t header = gIn.Byte();
    RunSession(header, false);
    gSteps.push_back({'-', 0, 0, 0, 0});
    gIn.at = gIn.size;
    RunSession(header, true);
    return 0;
}
