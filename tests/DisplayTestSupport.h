// What the display tests share: callbacks of every display kind that write
// what they receive into the host's log, so that their lines interleave with
// the fixture plugins' own, and that act on cue (destroy a window, unregister
// themselves...) to exercise re-entrancy.
#pragma once

#include <TVEK/TVEKDisplay.h>
#include <TVEK/TVEKUtilities.h>

#include "TestSupport.h"

#include <functional>
#include <string>
#include <vector>

namespace tvek_test {

// Writes "cb <text>\n" to the host's log.
inline void Note(const std::string& text) {
    TVEKDebugString(("cb " + text + "\n").c_str());
}

// The callbacks' lines written since it was made, without "cb ". With
// fixtures, the fixture plugins' "fx " lines come along, in log order.
class Journal {
public:
    explicit Journal(const SimHost& env) : env_(env), at_(env.host.Log().size()) {}
    std::vector<std::string> Lines(bool withFixtures = false) const {
        std::vector<std::string> lines;
        for (const std::string& line : tvek_test::Lines(env_.host.Log().substr(at_))) {
            if (line.starts_with("cb "))
                lines.push_back(line.substr(3));
            else if (withFixtures && line.starts_with("fx "))
                lines.push_back(line);
        }
        return lines;
    }
    void Reset() { at_ = env_.host.Log().size(); }

private:
    const SimHost& env_;
    size_t at_;
};

using LineList = std::vector<std::string>;

// ---- Draw callbacks -----------------------------------------------------------

// Notes "<name> <phase> before|after", runs its action, returns result.
struct DrawProbe {
    std::string name;
    int result = 1;
    std::function<void()> action;
};

inline int ProbeDraw(int phase, int isBefore, void* refcon) {
    auto* probe = static_cast<DrawProbe*>(refcon);
    Note(probe->name + " " + std::to_string(phase) + (isBefore ? " before" : " after"));
    if (probe->action) probe->action();
    return probe->result;
}

// ---- Key sniffers and hot keys ----------------------------------------------------

// Notes "<name> key=<key> flags=<flags> vkey=<virtual key>" (as ints).
struct KeyProbe {
    std::string name;
    int result = 1;
    std::function<void()> action;
};

inline int ProbeSniff(char key, int flags, char virtualKey, void* refcon) {
    auto* probe = static_cast<KeyProbe*>(refcon);
    Note(probe->name + " key=" + std::to_string(key) + " flags=" + std::to_string(flags) +
         " vkey=" + std::to_string(virtualKey));
    if (probe->action) probe->action();
    return probe->result;
}

// Notes "<name> fired".
inline void ProbeHotKey(void* refcon) {
    auto* probe = static_cast<KeyProbe*>(refcon);
    Note(probe->name + " fired");
    if (probe->action) probe->action();
}

// ---- Windows --------------------------------------------------------------------------

// A window whose callbacks note what they receive:
//   "<name> draw"
//   "<name> key <key> <flags> <vkey> lose=<0|1>" (+ " arg=other" when the
//       window argument is not the probe's own window)
//   "<name> mouse|right <x>,<y> <status>"
//   "<name> cursor <x>,<y>"  and  "<name> wheel <x>,<y> <wheel> <clicks>"
struct WindowProbe {
    std::string name;
    int mouseResult = 1;
    int cursorResult = 0;
    int wheelResult = 0;
    std::function<void()> onDraw, onMouse, onKey;
    TVEKWindowID window = nullptr;  // set by the Make functions
};

inline WindowProbe& ProbeOf(void* refcon) {
    return *static_cast<WindowProbe*>(refcon);
}

inline void ProbeWindowDraw(TVEKWindowID, void* refcon) {
    WindowProbe& p = ProbeOf(refcon);
    Note(p.name + " draw");
    if (p.onDraw) p.onDraw();
}

inline void ProbeWindowKey(TVEKWindowID window, char key, int flags, char virtualKey, void* refcon,
                           int losingFocus) {
    WindowProbe& p = ProbeOf(refcon);
    Note(p.name + " key " + std::to_string(key) + " " + std::to_string(flags) + " " +
         std::to_string(virtualKey) + " lose=" + std::to_string(losingFocus) +
         (window == p.window ? "" : " arg=other"));
    if (p.onKey) p.onKey();
}

inline int NoteMouse(const char* what, int x, int y, int status, void* refcon) {
    WindowProbe& p = ProbeOf(refcon);
    Note(p.name + " " + what + " " + std::to_string(x) + "," + std::to_string(y) + " " +
         std::to_string(status));
    if (p.onMouse) p.onMouse();
    return p.mouseResult;
}

inline int ProbeWindowMouse(TVEKWindowID, int x, int y, int status, void* refcon) {
    return NoteMouse("mouse", x, y, status, refcon);
}

inline int ProbeWindowRight(TVEKWindowID, int x, int y, int status, void* refcon) {
    return NoteMouse("right", x, y, status, refcon);
}

inline int ProbeWindowCursor(TVEKWindowID, int x, int y, void* refcon) {
    WindowProbe& p = ProbeOf(refcon);
    Note(p.name + " cursor " + std::to_string(x) + "," + std::to_string(y));
    return p.cursorResult;
}

inline int ProbeWindowWheel(TVEKWindowID, int x, int y, int wheel, int clicks, void* refcon) {
    WindowProbe& p = ProbeOf(refcon);
    Note(p.name + " wheel " + std::to_string(x) + "," + std::to_string(y) + " " +
         std::to_string(wheel) + " " + std::to_string(clicks));
    return p.wheelResult;
}

// Parameters with every callback of the probe, for a window of either size.
inline TVEKWindowParams ProbeParams(WindowProbe& probe, int structSize, int left, int top,
                                    int right, int bottom, int visible = 1) {
    TVEKWindowParams params{};
    params.structSize = structSize;
    params.left = left;
    params.top = top;
    params.right = right;
    params.bottom = bottom;
    params.visible = visible;
    params.drawFunc = ProbeWindowDraw;
    params.mouseFunc = ProbeWindowMouse;
    params.keyFunc = ProbeWindowKey;
    params.cursorFunc = ProbeWindowCursor;
    params.wheelFunc = ProbeWindowWheel;
    params.refcon = &probe;
    params.decoration = 1;
    params.layer = 2;
    params.rightClickFunc = ProbeWindowRight;
    return params;
}

// A classic window with cursor and wheel callbacks too (the 72-byte form).
inline TVEKWindowID MakeClassic(WindowProbe& probe, int left, int top, int right, int bottom,
                                int visible = 1) {
    TVEKWindowParams params =
        ProbeParams(probe, TVEK_WINDOW_PARAMS_CLASSIC, left, top, right, bottom, visible);
    probe.window = TVEKCreateWindowEx(&params);
    return probe.window;
}

// A GUI-backed window with every callback (the 88-byte form).
inline TVEKWindowID MakeGui(WindowProbe& probe, int left, int top, int right, int bottom,
                            int visible = 1) {
    TVEKWindowParams params =
        ProbeParams(probe, TVEK_WINDOW_PARAMS_GUI, left, top, right, bottom, visible);
    probe.window = TVEKCreateWindowEx(&params);
    return probe.window;
}

// The host's mouse entry point: isDown 1 or 0.
inline int Down(int x, int y, int button = 0, void* window = nullptr) {
    return TVEKMouseClickHook(x, y, 1, button, window);
}
inline int Up(int x, int y, int button = 0, void* window = nullptr) {
    return TVEKMouseClickHook(x, y, 0, button, window);
}

}  // namespace tvek_test
