#include "TvekHostWindows.h"

#include <TVEK/TVEKDisplay.h>
#include <TVEK/TVEKPlugin.h>

#include <algorithm>
#include <climits>
#include <dlfcn.h>

namespace tvek_tool {

namespace {

struct Created {
    void* handle;
    bool guiBacked;
    int owner;
    std::string ownerPath;
};
// Front-most first, as the library stacks them: new ones and raised ones at
// the front.
std::vector<Created>& Stack() {
    static std::vector<Created> stack;
    return stack;
}

// The library's own definition of an export that tvek-host also defines.
template <typename F>
F Library(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void Watch(void* handle, bool guiBacked) {
    if (!handle) return;
    std::erase_if(Stack(), [handle](const Created& c) { return c.handle == handle; });
    const int owner = TVEKGetMyID();
    char name[256] = {}, path[256] = {}, signature[256] = {}, description[256] = {};
    if (owner > 0) TVEKGetPluginInfo(owner, name, path, signature, description);
    Stack().insert(Stack().begin(), {handle, guiBacked, owner, path});
}

void Forget(void* handle) {
    std::erase_if(Stack(), [handle](const Created& c) { return c.handle == handle; });
}

}  // namespace

std::vector<WatchedWindow> LiveWindows() {
    std::vector<WatchedWindow> live;
    for (const Created& c : Stack()) {
        // A window that its plugin's unloading destroyed leaves the outputs
        // alone: the library no longer knows the handle.
        std::array<int, 4> ltrb = {INT_MIN, INT_MIN, INT_MIN, INT_MIN};
        TVEKGetWindowGeometry(c.handle, &ltrb[0], &ltrb[1], &ltrb[2], &ltrb[3]);
        if (ltrb[0] == INT_MIN) continue;
        live.push_back({c.handle, c.guiBacked, c.owner, c.ownerPath, ltrb,
                        TVEKGetWindowIsVisible(c.handle) != 0, TVEKHasKeyboardFocus(c.handle) != 0});
    }
    return live;
}

}  // namespace tvek_tool

// The watched exports, seen by the plugins before the library's own.
extern "C" {

TVEK_API TVEKWindowID TVEKCreateWindow(int left, int top, int right, int bottom, int visible,
                                       TVEKWindowDraw_f draw, TVEKWindowKey_f key,
                                       TVEKWindowMouse_f mouse, void* refcon) {
    static auto create = tvek_tool::Library<decltype(&TVEKCreateWindow)>("TVEKCreateWindow");
    TVEKWindowID window = create(left, top, right, bottom, visible, draw, key, mouse, refcon);
    tvek_tool::Watch(window, false);
    return window;
}

TVEK_API TVEKWindowID TVEKCreateWindowEx(const TVEKWindowParams* params) {
    static auto create = tvek_tool::Library<decltype(&TVEKCreateWindowEx)>("TVEKCreateWindowEx");
    TVEKWindowID window = create(params);
    tvek_tool::Watch(window, params && params->structSize == TVEK_WINDOW_PARAMS_GUI);
    return window;
}

TVEK_API void TVEKDestroyWindow(TVEKWindowID window) {
    static auto destroy = tvek_tool::Library<decltype(&TVEKDestroyWindow)>("TVEKDestroyWindow");
    tvek_tool::Forget(window);
    destroy(window);
}

TVEK_API void TVEKBringWindowToFront(TVEKWindowID window) {
    static auto raise = tvek_tool::Library<decltype(&TVEKBringWindowToFront)>("TVEKBringWindowToFront");
    raise(window);
    auto& stack = tvek_tool::Stack();
    auto found = std::find_if(stack.begin(), stack.end(),
                              [window](const auto& c) { return c.handle == window; });
    if (found != stack.end()) std::rotate(stack.begin(), found, found + 1);
}

}  // extern "C"
