// Drawing: one frame drawn as a simulator draws it, phase by phase, then each
// GUI-backed window that it shows.
#include "TVEKStandInSlots.h"

namespace tvek_host {

namespace {
// The drawing-hook kinds in the order the simulator draws its phases: 0, 5,
// ... 45, then the windows phase 50 (kinds 19, 20), 55 (18), 100, 101, 102.
constexpr int kDrawingOrder[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                 14, 15, 16, 17, 19, 20, 18, 23, 24, 21, 22, 25, 26};
// The windows phase's "after" kind, with which each GUI-backed window is drawn.
constexpr int kWindowsAfterKind = 20;
}  // namespace

std::vector<int> StandInHost::DrawFrame(int reflection) {
    drawn_.clear();
    std::vector<int> skipped;
    for (int kind : kDrawingOrder) {
        if (TVEKNeedsDrawingHook(kind, reflection) && !TVEKDoDrawingHook(kind, reflection, nullptr))
            skipped.push_back(kind);
    }
    // Back to front, as a simulator paints: a copy, since drawing may destroy windows.
    std::vector<void*> shown;
    for (void* window : guiStack_)
        if (const HostWindow* w = WindowOf(window); w && w->visible) shown.insert(shown.begin(), window);
    for (void* window : shown)
        if (WindowOf(window)) TVEKDoDrawingHook(kWindowsAfterKind, reflection, window);
    return skipped;
}

void StandInHost::Drew(DrawnItem item) { drawn_.push_back(std::move(item)); }

}  // namespace tvek_host
