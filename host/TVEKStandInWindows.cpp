// Windows: the GUI-backed windows the host keeps (slots 51-63, 68-69), their
// stacking, the mouse (slots 5, 6), and mouse input routed as a simulator
// routes it.
#include "TVEKStandInSlots.h"

namespace tvek_host {

struct WindowSlots {
    // One body for both mouse slots: Slot chooses the stored position and is also the number
    // recorded.
    template <int Slot>
    static void GetMouseLocation(int* x, int* y, int flag) {
        // Zeroed first, so the caller reads 0, 0 when there is no host.
        Zero(x, 1);
        Zero(y, 1);
        StandInHost* host = StandInHost::Current();
        if (!host) return;
        const auto& at =
            Slot == TVEK_STANDIN_SLOT(getMouseLocation) ? host->mouse_ : host->mouseGlobal_;
        if (x) *x = at[0];
        if (y) *y = at[1];
        host->Record(Slot, Join(x, y, flag));
    }

    // Answers a rectangle of zeros for any window. SetRect only records, so a rectangle set
    // through it does not come back here.
    template <int Slot>
    static void GetRect(void* window, int* lbrt) {
        Zero(lbrt, kRectValues);
        if (StandInHost* host = StandInHost::Current()) host->Record(Slot, Join(window, lbrt));
    }

    template <int Slot>
    static void SetRect(void* window, const int* lbrt) {
        if (StandInHost* host = StandInHost::Current())
            host->Record(Slot, Join(window) + ", " + FormatValues(lbrt, kRectValues));
    }

    // GUI-backed windows: the host's own list, by the library's handle.
    static HostWindow* WindowAt(StandInHost& host, void* window) {
        // Gives a writable entry to the slot functions; WindowOf is the read-only search for the
        // rest of the host.
        for (HostWindow& w : host.windows_)
            if (w.window == window) return &w;
        return nullptr;
    }

    static void CreateWindow(void* window, int decoration, int layer, int visible) {
        StandInHost* host = StandInHost::Current();
        if (!host) return;
        // The rectangle starts as four zeros and so holds no point: GuiWindowAt cannot find the
        // window until SetWindowGeometry gives it a size.
        host->windows_.push_back({window, decoration, layer, visible != 0, {}});
        // The front of guiStack_ is the front-most window. A new window goes there even if it is
        // created hidden.
        host->guiStack_.insert(host->guiStack_.begin(), window);
        host->Record(TVEK_STANDIN_SLOT(createWindow), Join(window, decoration, layer, visible));
    }

    static void DestroyWindow(void* window) {
        StandInHost* host = StandInHost::Current();
        if (!host) return;
        std::erase_if(host->windows_, [window](const HostWindow& w) { return w.window == window; });
        std::erase(host->guiStack_, window);
        // Without this, the next button release would hand the library the handle of a window that
        // no longer exists.
        if (host->mouseDownWindow_ == window) host->mouseDownWindow_ = nullptr;
        host->Record(TVEK_STANDIN_SLOT(destroyWindow), Join(window));
    }

    template <int Slot, bool Shown>
    static void ShowWindow(void* window) {
        StandInHost* host = StandInHost::Current();
        if (!host) return;
        // Only the flag changes. A hidden window keeps its place in the stack and returns to it
        // when shown.
        if (HostWindow* w = WindowAt(*host, window)) w->visible = Shown;
        host->Record(Slot, Join(window));
    }

    static int GetWindowIsVisible(void* window) {
        StandInHost* host = StandInHost::Current();
        if (!host) return 0;
        host->Record(TVEK_STANDIN_SLOT(getWindowIsVisible), Join(window));
        const HostWindow* w = WindowAt(*host, window);
        // An unknown window counts as hidden, and a set result overrides either answer.
        return SlotSupport::Answer(*host, TVEK_STANDIN_SLOT(getWindowIsVisible),
                                   w && w->visible ? 1 : 0);
    }

    static void GetWindowGeometry(void* window, int* lbrt) {
        Zero(lbrt, kRectValues);
        StandInHost* host = StandInHost::Current();
        if (!host) return;
        // The four values are left, bottom, right and top, the order in which GuiWindowAt unpacks
        // them. An unknown window leaves the zeros.
        if (const HostWindow* w = WindowAt(*host, window); w && lbrt)
            std::copy(w->lbrt.begin(), w->lbrt.end(), lbrt);
        host->Record(TVEK_STANDIN_SLOT(getWindowGeometry), Join(window, lbrt));
    }

    static void SetWindowGeometry(void* window, const int* lbrt) {
        StandInHost* host = StandInHost::Current();
        if (!host) return;
        // A null rectangle or an unknown window changes nothing, but the call is still recorded.
        if (HostWindow* w = WindowAt(*host, window); w && lbrt)
            std::copy(lbrt, lbrt + kRectValues, w->lbrt.begin());
        host->Record(TVEK_STANDIN_SLOT(setWindowGeometry),
                     Join(window) + ", " + FormatValues(lbrt, kRectValues));
    }

    static void GetWindowGeometryVR(void* window, int* width, int* height) {
        Zero(width, 1);
        Zero(height, 1);
        if (StandInHost* host = StandInHost::Current())
            host->Record(TVEK_STANDIN_SLOT(getWindowGeometryVR), Join(window, width, height));
    }

    static void BringWindowToFront(void* window) {
        StandInHost* host = StandInHost::Current();
        if (!host) return;
        // Recorded before the reordering, so an observer still finds the old stack.
        host->Record(TVEK_STANDIN_SLOT(bringWindowToFront), Join(window));
        auto& stack = host->guiStack_;
        // An unknown window must stop here, or the insert below would put a handle in the stack
        // that has no entry in windows_.
        if (std::find(stack.begin(), stack.end(), window) == stack.end()) return;
        std::erase(stack, window);
        stack.insert(stack.begin(), window);
    }

    // In simulator mode: the front-most shown window of the stack.
    static bool IsWindowInFront(void* window) {
        StandInHost* host = StandInHost::Current();
        if (!host) return false;
        host->Record(TVEK_STANDIN_SLOT(isWindowInFront), Join(window));
        bool front = false;
        // Outside simulator mode the answer stays false unless a result is set.
        if (host->simulator_)
            for (void* w : host->guiStack_)
                if (const HostWindow* shown = WindowAt(*host, w); shown && shown->visible) {
                    // The first shown window decides and the search ends. With A hidden in front
                    // of B and C, both shown, only B is in front.
                    front = w == window;
                    break;
                }
        return SlotSupport::Answer(*host, TVEK_STANDIN_SLOT(isWindowInFront), front);
    }
};

void FillWindowSlots(TVEKHostHooks& h) {
    TVEK_STANDIN_NEUTRAL(h, windowIsPoppedOut);
    TVEK_STANDIN_NEUTRAL(h, windowIsInVR);
    TVEK_STANDIN_NEUTRAL(h, setWindowGeometryVR);
    h.getMouseLocation = &WindowSlots::GetMouseLocation<TVEK_STANDIN_SLOT(getMouseLocation)>;
    h.getMouseLocationGlobal =
        &WindowSlots::GetMouseLocation<TVEK_STANDIN_SLOT(getMouseLocationGlobal)>;
    h.createWindow = &WindowSlots::CreateWindow;
    h.destroyWindow = &WindowSlots::DestroyWindow;
    h.getWindowIsVisible = &WindowSlots::GetWindowIsVisible;
    h.hideWindow = &WindowSlots::ShowWindow<TVEK_STANDIN_SLOT(hideWindow), false>;
    h.showWindow = &WindowSlots::ShowWindow<TVEK_STANDIN_SLOT(showWindow), true>;
    h.getWindowGeometry = &WindowSlots::GetWindowGeometry;
    h.setWindowGeometry = &WindowSlots::SetWindowGeometry;
    h.getWindowGeometryOS = &WindowSlots::GetRect<TVEK_STANDIN_SLOT(getWindowGeometryOS)>;
    h.setWindowGeometryOS = &WindowSlots::SetRect<TVEK_STANDIN_SLOT(setWindowGeometryOS)>;
    h.getWindowGeometryVR = &WindowSlots::GetWindowGeometryVR;
    h.bringWindowToFront = &WindowSlots::BringWindowToFront;
    h.isWindowInFront = &WindowSlots::IsWindowInFront;
}

void StandInHost::SetMouseLocation(int x, int y, int globalX, int globalY) {
    mouse_ = {x, y};
    mouseGlobal_ = {globalX, globalY};
}

const HostWindow* StandInHost::WindowOf(void* window) const {
    for (const HostWindow& w : windows_)
        if (w.window == window) return &w;
    return nullptr;
}

// The stand-in's screen has one coordinate space: global and window
// coordinates are the same.
void* StandInHost::GuiWindowAt(int x, int y) const {
    // Goes from front to back, so where windows overlap the front-most shown one wins.
    for (void* window : guiStack_) {
        const HostWindow* w = WindowOf(window);
        if (!w || !w->visible) continue;
        const auto& [left, bottom, right, top] = w->lbrt;
        // Left and bottom belong to the window, right and top do not. A window from 0 to 100 takes
        // x = 99 but not 100, so two that touch never share a point.
        if (left <= x && x < right && bottom <= y && y < top) return window;
    }
    return nullptr;
}

int StandInHost::MouseButton(int x, int y, bool down, int button) {
    // Set before the hooks run, so a callback that asks for the mouse gets the position of this
    // click.
    SetMouseLocation(x, y, x, y);
    if (!down) {
        // A release goes to the window that took the press, wherever the mouse is by now. If none
        // took it, the window is null and the library's own windows get the release. The field is
        // cleared before the hook so that no second release reaches the same window.
        void* window = mouseDownWindow_;
        mouseDownWindow_ = nullptr;
        return TVEKMouseClickHook(x, y, 0, button, window);
    }
    // A window the host shows takes the click before the library's own
    // windows behind it; one that lets it go passes it on.
    if (void* window = GuiWindowAt(x, y); window && TVEKMouseClickHook(x, y, 1, button, window) == 0) {
        mouseDownWindow_ = window;
        return 0;
    }
    // Forgets a window left from an earlier press, so the release of this one also goes out with
    // no window.
    mouseDownWindow_ = nullptr;
    return TVEKMouseClickHook(x, y, 1, button, nullptr);
}

int StandInHost::MouseWheel(int x, int y, int clicks, int wheel) {
    SetMouseLocation(x, y, x, y);
    // The hook takes the wheel before the clicks, the reverse of this method's parameters. As with
    // a click, 0 means the window used it, and anything else passes it on to the library's own
    // windows.
    if (void* window = GuiWindowAt(x, y);
        window && TVEKScrollWheelHook(x, y, wheel, clicks, window) == 0)
        return 0;
    return TVEKScrollWheelHook(x, y, wheel, clicks, nullptr);
}

int StandInHost::MouseCursor(int x, int y) {
    SetMouseLocation(x, y, x, y);
    if (void* window = GuiWindowAt(x, y))
        if (const int status = TVEKCursorHook(x, y, window)) return status;
    return TVEKCursorHook(x, y, nullptr);
}

}  // namespace tvek_host
