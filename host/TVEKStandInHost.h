// A stand-in for the simulator: fills a TVEKHostHooks table with working
// stand-ins for every slot and records each call the library makes, so that
// tests can check which slots were called, with which arguments, in which
// order. One stand-in is active at a time (the slots are plain C functions).
//
// What the slots answer: 37/38 the system and preferences paths, 39 the
// versions, 25 the clock, 29 the user's aircraft (plane 0; other planes get
// empty texts until they load a model: Planes below), 30 kPlaneCount,
// 26 the camera (Camera(), zeros at first), 41 appends to
// Log(), 44 appends to Messages(). Slots that
// return a host handle (19 instances, 45 menus, 99 commands, 105 objects)
// return distinct non-null fake handles that must never be dereferenced;
// slot 99 returns the same handle for the same command name, whatever the
// create flag. Slots 46/47 return distinct item ids and 103 distinct probe
// numbers, both counting from 1; slots 45-50 also keep Menus(), the menu
// tree they were told to build; slots 19-24 keep Instances(), the instances
// as the host has them. Slot 70 answers 1 (layer made); slots 70 and 78
// keep MapLayers(), the layers the host has. Slots 51-57 keep
// Windows(), the GUI-backed windows (53 and 56 answer from it); 5 and 6
// report SetMouseLocation(); 14 and 15 record what they would draw. Slot 104 answers
// from TerrainHeight(): a hit, filled in, inside the terrain's extent, a miss (zeros) outside it. Slot 109 keeps each asynchronous load
// until it is completed (CompleteAsyncLoads and below). Every other slot
// returns 0, false or null and fills its outputs with zeros. SetResult()
// changes what a slot returns.
//
// BehaveAsSimulator() turns the stand-in into a host that plugin authors can
// run their plugins in (tvek-host does): commands run through the library's
// handlers, unknown command names are not found, GUI-backed windows stack,
// and the host routes input to them (Input below).
#pragma once

#include <TVEK/TVEKHost.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

// A table field's slot number, from the table's own layout:
// TVEK_STANDIN_SLOT(debugString) is 41.
#define TVEK_STANDIN_SLOT(field) static_cast<int>(offsetof(TVEKHostHooks, field) / 8)

namespace tvek_host {

// One call of a slot by the library, its arguments formatted as text:
// ints in decimal, floats with %g, texts in double quotes ("(null)" for a
// null text), pointers as 0x... or "null", separated by ", ".
// Texts are quoted as they are, without escapes. Output buffers and
// out-pointers are shown as pointers; the input arrays of slots 36 (the
// button list, without its ending 0), 57 and 59 (left, bottom, right, top)
// and 104 (the position) are shown by their values, as "[1, 2, 3]".
// Pass-through slots (typed TVEKHostPassThrough_f) record empty args.
struct SlotCall {
    int slot;
    std::string args;
    bool operator==(const SlotCall&) const = default;
};

// The menus as the host sees them after slots 45-50: what a simulator would
// draw. Handles and ids are the ones the slots handed out.
struct HostMenuItem {
    int id;            // slot 46 or 47's answer
    std::string name;  // slot 48 renames
    void* command;     // slot 47's command; null from slot 46
};
struct HostMenu {
    void* handle;    // slot 45's answer
    void* parent;    // null: a menu of its own
    int position;    // the parent item's position, as the library gave it
    std::string name;
    std::vector<HostMenuItem> items;  // slot 50 removes by position
};

// An object instance as the host keeps it after slots 19-24.
struct HostInstance {
    void* handle;  // slot 19's answer
    void* object;
    // Slot 19's list, read up to its null; slot 22 reads one value per name.
    std::vector<std::string> datarefs;
    std::vector<float> data;
    // As slot 21 received them: x, y, z, heading, pitch, roll.
    std::array<float, 6> position{};
    bool placed = false;  // slot 21 has been called
    bool shown = true;    // slot 24 hides, 23 shows
};

// A GUI-backed window as the host keeps it after slots 51-57.
struct HostWindow {
    void* window;  // the library's handle
    int decoration;
    int layer;
    bool visible;  // slot 51's flag; 54 hides, 55 shows
    std::array<int, 4> lbrt{};  // slot 57's rectangle: left, bottom, right, top
};

// A plugin layer on one of the host's maps, as slot 70 made it.
struct HostMapLayer {
    void* layer;  // the library's handle
    std::string map;
    int kind;
    int showToggle;
    std::string name;
};

// A command as the host keeps it after slot 99.
struct HostCommand {
    void* handle;
    std::string name;
};

// What the graphics pass-throughs (slots 14, 15) drew in the current frame.
struct DrawnItem {
    enum Kind { kBox, kString } kind;
    int x, y;            // a box's left and top; a string's start
    int right, bottom;   // a box's other corners; 0 for a string
    std::string text;
    std::array<float, 3> color;  // a string's colour, red, green, blue
    int font;
};

class StandInHost {
public:
    // A complete table (version 4, size 928) whose every slot is filled.
    // Throws std::logic_error while another stand-in is alive.
    StandInHost();
    // Shuts the library down first when Initialize() ran and Shutdown() did
    // not, so that no plugin outlives the table; then completes the
    // asynchronous loads still waiting (OnCall no longer observes).
    ~StandInHost();
    StandInHost(const StandInHost&) = delete;
    StandInHost& operator=(const StandInHost&) = delete;

    // Change version, size or any slot before Initialize() to test older
    // tables or a host that answers differently.
    TVEKHostHooks& Hooks() { return hooks_; }
    static StandInHost* Current();

    // What the host answers.
    void SetSystemPath(std::string path);  // must end with '/'
    void SetPrefsPath(std::string path);
    void SetVersions(int hostVersion, int hostID);
    void SetUserAircraft(std::string path, std::string fileName);  // slot 29, plane 0
    void SetElapsedTime(float seconds);
    float ElapsedTime() const { return elapsed_; }
    // From now on the slot returns value: as the int or bool result, as the
    // handle (void*)value for handle slots (0 gives null), and in the integer
    // register for pass-through slots.
    void SetResult(int slot, std::intptr_t value);
    // The float result of slot 111 or of a pass-through slot.
    void SetFloatResult(int slot, float value);

    // What the host saw. Log() is everything slot 41 received, concatenated.
    const std::string& Log() const { return log_; }
    const std::vector<SlotCall>& Calls() const { return calls_; }
    std::vector<SlotCall> CallsTo(int slot) const;
    // The message receiver (slot 44): every message the host record received,
    // as "sender, message, param".
    const std::vector<std::string>& Messages() const { return messages_; }
    void ClearCalls();
    // Called after each call has been recorded, inside the slot: lets a test
    // act at that moment (e.g. during the reload dialog, slot 96).
    void OnCall(std::function<void(const SlotCall&)> observer) { observer_ = std::move(observer); }
    // Also writes each log text to out as it arrives (null: stop).
    void EchoLogTo(FILE* out) { echo_ = out; }
    // Live menus in creation order; slot 49 removes one.
    const std::vector<HostMenu>& Menus() const { return menus_; }
    // Live instances in creation order; slot 20 removes one.
    const std::vector<HostInstance>& Instances() const { return instances_; }
    // Layers in creation order: slot 70 adds one unless it refuses, 78 removes it.
    const std::vector<HostMapLayer>& MapLayers() const { return mapLayers_; }

    // Slot 109: the loads not yet completed, in request order. Completing
    // calls each routine with a new fake object, or with null when failed.
    // Returns the number completed; loads requested meanwhile wait.
    int PendingAsyncLoads() const { return static_cast<int>(asyncLoads_.size()); }
    int CompleteAsyncLoads(bool failed = false);
    // Completes the oldest load only; false when none waits.
    bool CompleteOldestAsyncLoad(bool failed = false);
    // From now on every frame of RunFrames ends by completing the loads asked
    // for at least that many frames before (-1, the default: never). Loads
    // still waiting when the stand-in goes are completed after the shutdown,
    // as a simulator finishes its loads before it exits.
    void CompleteAsyncLoadsAfter(int frames) { asyncLoadFrames_ = frames; }

    // Slot 104's terrain: gentle hills and a few lakes. The ground height in
    // metres at local x, z; there is terrain within kTerrainExtent of the
    // origin along both axes, and water where the ground is below kWaterLevel.
    static constexpr float kTerrainExtent = 100000.0f;
    static constexpr float kWaterLevel = 85.0f;
    static float TerrainHeight(float x, float z);
    static bool HasTerrainAt(float x, float z);

    // The host's own datarefs, registered the way the simulator does it:
    // from host context (owner 0), before Initialize(), so that start-up finds
    // the build string dataref. Opt-in; the destructor gives them up again.
    //   "sim/version/tvek_build_string": bytes, 256, writable;
    //   "sim/private/net_disables/ai_loc[%d]" for planes 1 to kPlaneCount - 1:
    //   int, writable (plane 0 is the user's and has none).
    static constexpr int kPlaneCount = 20;
    void PublishHostDataRefs();
    // What the library wrote into them; the text up to its first NUL.
    std::string BuildString() const;
    int AiLoc(int plane) const;  // 0 for a plane without the dataref
    // Every write that reached a host dataref, in order: "name = 1" for ints,
    // "name = \"text\"" for bytes (the whole text after the write).
    const std::vector<std::string>& DataRefWrites() const { return dataRefWrites_; }

    // Planes: kPlaneCount aircraft, plane 0 the user's (slot 30 reports
    // kPlaneCount unless SetResult says otherwise). Slot 28 loads a model:
    // for plane 0 it becomes the user's aircraft, for any other plane slot 29
    // reports it from then on.
    // AskAboutPlanes asks what a simulator asks each frame: how many aircraft
    // to handle (TVEKGetNumberPlanesToHandle with slot 30's count, flag 0),
    // then the model of each of planes 1 to that number - 1
    // (TVEKUpdatePlaneNameAndPath into a 512-byte path buffer); a plane given
    // a path loads it. Returns the number to handle.
    int AskAboutPlanes();
    // The model path a plane other than 0 flies now; empty before any.
    std::string PlaneModel(int plane) const;

    // Driving the library.
    int Initialize();  // TVEKInitializePlugins(system path, table, this)
    // Each frame: advance the clock by dt, then events 0, 10 and 9, then the
    // camera hook, which proposes Camera().
    void RunFrames(int frames, float dt);
    // Draws one frame as the simulator does, after its events: for each
    // drawing-hook kind in the drawing order (phases ascending: kinds 1, 2, 3,
    // ... 17, then 19, 20, 18, then 23, 24, 21, 22, 25, 26), TVEKDoDrawingHook
    // when TVEKNeedsDrawingHook says there is something to do; then each
    // visible GUI-backed window, with kind 20 and its handle. Returns the
    // kinds whose hook asked the simulator to skip its own drawing.
    std::vector<int> DrawFrame(int reflection = 0);
    // Where slots 5 (window coordinates) and 6 (global) say the mouse is.
    void SetMouseLocation(int x, int y, int globalX, int globalY);
    // Live GUI-backed windows in creation order; slot 52 removes one.
    const std::vector<HostWindow>& Windows() const { return windows_; }
    const HostWindow* WindowOf(void* window) const;

    // The camera: what slot 26 reports and what each frame proposes. It moves
    // only when the camera hook answers 0, to the values a plugin set.
    using CameraValues = std::array<float, 7>;  // x, y, z, pitch, heading, roll, zoom
    void SetCamera(const CameraValues& values) { camera_ = values; }
    const CameraValues& Camera() const { return camera_; }
    // The camera hook's answer in the last frame; 1 before any frame.
    int LastCameraHookResult() const { return cameraHookResult_; }
    void Shutdown();  // TVEKShutdownPlugins

    // ---- A simulator for plugin authors --------------------------------------
    // Opt-in, before Initialize(). From then on: slots 100-102 run a command
    // as a simulator does (the before handlers through TVEKCommandHook, the
    // host's own action unless one stopped it, the after handlers); slot 99
    // finds only commands that exist (kBuiltInCommands and those created);
    // slot 63 answers from the host's window stack.
    void BehaveAsSimulator();
    bool IsSimulator() const { return simulator_; }
    // The host's own commands and what the host does for them.
    static constexpr const char* kPauseCommand = "sim/operation/pause_toggle";
    static constexpr const char* kQuitCommand = "sim/operation/quit";
    static constexpr const char* kDefaultViewCommand = "sim/view/default_view";
    const HostCommand* CommandNamed(const std::string& name) const;
    const HostCommand* CommandOf(void* handle) const;
    // The user presses, holds and lets go of a command (held ones continue
    // each frame of RunFrames). Each phase runs as slots 100-102 do in
    // simulator mode. false: the stand-in has no such command.
    bool PressCommand(void* command);
    bool ReleaseCommand(void* command);
    // Told of each phase the host handled itself, and of each that a before
    // handler stopped: (command, phase 0 begin / 1 continue / 2 end, ran).
    void OnCommand(std::function<void(const HostCommand&, int phase, bool ran)> observer) {
        commandObserver_ = std::move(observer);
    }
    // The quit command ran.
    bool QuitRequested() const { return quitRequested_; }

    // Input, routed as a simulator does: to the front-most shown GUI-backed
    // window under the point (the hooks' window argument), else to the
    // classic windows (null); a mouse-up goes where its down went. Each moves
    // the mouse there first. Results are the hooks': 0 a plugin took it.
    int MouseButton(int x, int y, bool down, int button);
    int MouseWheel(int x, int y, int clicks, int wheel = 0);
    int MouseCursor(int x, int y);
    // A key through the three stages, until one takes it; the stage that
    // took it, or -1.
    int KeyPress(char key, int flags, char virtualKey);
    // The front-most shown GUI-backed window whose rectangle holds x, y
    // (left and bottom edges inside), or null.
    void* GuiWindowAt(int x, int y) const;
    // The GUI-backed windows front-most first: slot 51 adds at the front, 62
    // brings to the front.
    const std::vector<void*>& GuiWindowStack() const { return guiStack_; }
    // What the graphics slots drew since DrawFrame began.
    const std::vector<DrawnItem>& Drawn() const { return drawn_; }
    void Drew(DrawnItem item);

    // The simulator's datarefs (opt-in, like PublishHostDataRefs and with
    // it): time, frame rate, pause, the user's aircraft position and
    // attitude, a few arrays. See kSimulatorDataRefs in
    // TVEKStandInDataAccess.cpp for names, types and which are writable.
    void PublishSimulatorDataRefs();
    struct SimulatorState {
        float runningTime = 0.0f;  // seconds since start
        float flightTime = 0.0f;   // seconds not paused
        float framePeriod = 0.0f;  // the last frame's length
        int paused = 0;
        double latitude = 47.4647, longitude = 8.5492, elevation = 432.0;
        double localX = 0.0, localY = 432.0, localZ = 0.0;
        float pitch = 0.0f, roll = 0.0f, heading = 0.0f, airspeed = 0.0f;
        std::array<float, 8> throttle{};
        std::array<int, 8> generators{};
        std::array<char, 40> tailNumber{'D', '-', 'T', 'V', 'E', 'K'};
        int engineCount = 2;
    };
    SimulatorState& Simulator() { return sim_; }

    // Recording, for the slot stand-ins.
    void Record(int slot, std::string args);
    void AppendLog(const char* text);
    void AppendMessage(std::string text) { messages_.push_back(std::move(text)); }

    // Answers read by the slot stand-ins.
    std::string systemPath_ = "/tmp/tvek-sim/";
    std::string prefsPath_ = "/tmp/tvek-sim/Output/preferences";
    int hostVersion_ = 1200;
    int hostID_ = 1;
    std::string aircraftPath_;
    std::string aircraftFile_;

private:
    // The slot stand-ins, one per family (TVEKStandIn<Family>.cpp).
    friend struct SlotSupport;
    friend struct GraphicsSlots;
    friend struct PluginSlots;
    friend struct ProcessingSlots;
    friend struct CommandSlots;
    friend struct WindowSlots;
    friend struct KeySlots;
    friend struct MenuSlots;
    friend struct MapSlots;
    friend struct ScenerySlots;
    friend struct InstanceSlots;
    friend struct PlaneSlots;
    friend struct CameraSlots;
    friend struct HostDataRefs;  // the host datarefs' accessors

    using AsyncLoadDone = TVEKHostObjectLoaded_f;
    struct AsyncLoad {
        AsyncLoadDone done;
        void* ref;
        int frame;  // frames_ when it was asked for
    };
    // Calls the routines of these loads, in order.
    void CompleteLoads(const std::vector<AsyncLoad>& loads, bool failed);

    // The overridden result of a slot, if any.
    bool ResultFor(int slot, std::intptr_t& value) const;
    bool FloatResultFor(int slot, float& value) const;
    // A fake host handle never handed out before.
    void* NewHandle();
    // Slot 99: the command of that name, made when create is set (or, but in
    // simulator mode, whenever it is new); null when none.
    void* CommandHandle(const char* name, bool create);
    // One phase of a command as a simulator runs it (slots 100-102, presses).
    void RunCommandPhase(void* command, int phase);
    void HostCommandAction(const HostCommand& command, int phase);
    void ProposeCamera();
    void ContinueHeldCommands();
    // The live menu with this handle, or null.
    HostMenu* MenuOf(void* handle);

    TVEKHostHooks hooks_{};
    float elapsed_ = 0.0f;
    CameraValues camera_{};
    int cameraHookResult_ = 1;
    bool initialized_ = false;
    std::string log_;
    std::vector<SlotCall> calls_;
    std::vector<std::string> messages_;
    std::function<void(const SlotCall&)> observer_;
    FILE* echo_ = nullptr;
    std::map<int, std::intptr_t> results_;
    std::map<int, float> floatResults_;
    std::uintptr_t lastHandle_ = 0;
    std::vector<HostCommand> commandTable_;
    std::vector<void*> userHeld_;  // commands the user holds, press order
    std::function<void(const HostCommand&, int, bool)> commandObserver_;
    bool simulator_ = false;
    bool quitRequested_ = false;
    std::vector<void*> guiStack_;
    void* mouseDownWindow_ = nullptr;  // the GUI-backed window a held button went to
    std::vector<DrawnItem> drawn_;
    SimulatorState sim_;
    std::vector<void*> simulatorDataRefs_;
    int lastItemID_ = 0;
    std::vector<HostMenu> menus_;
    std::vector<HostInstance> instances_;
    std::vector<HostMapLayer> mapLayers_;
    std::vector<HostWindow> windows_;
    std::array<int, 2> mouse_{};        // slot 5
    std::array<int, 2> mouseGlobal_{};  // slot 6
    int lastProbe_ = 0;
    std::vector<AsyncLoad> asyncLoads_;
    int frames_ = 0;  // frames run so far
    int asyncLoadFrames_ = -1;
    bool libraryStarted_ = false;  // the library has had this table
    // The host datarefs' storage and the handles to give up at the end.
    static constexpr int kBuildStringSize = 256;
    char buildString_[kBuildStringSize] = {};
    int aiLoc_[kPlaneCount] = {};
    std::vector<void*> hostDataRefs_;
    std::vector<std::string> dataRefWrites_;
    // Planes other than 0: the path and file name each one loaded.
    std::map<int, std::pair<std::string, std::string>> planeModels_;
    int PlaneCount() const;  // slot 30's answer
};

// Formats arguments the way SlotCall::args holds them.
std::string FormatArg(int value);
std::string FormatArg(float value);
std::string FormatArg(const char* text);
std::string FormatArg(const void* pointer);

}  // namespace tvek_host
