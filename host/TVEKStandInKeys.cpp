// Keys: the keyboard focus (slot 7), joystick buttons (slot 36), and key
// presses offered to the library's three stages.
#include "TVEKStandInSlots.h"

namespace tvek_host {

namespace {
std::string FormatButtons(const int* buttons) {
    int count = 0;
    while (buttons && buttons[count] != 0) ++count;
    return FormatValues(buttons, count);
}

// Sniffers and hot keys before the windows, the focused window, sniffers after.
constexpr int kKeyStages = 3;
}  // namespace

struct KeySlots {
    static void ButtonAction(const int* buttons, int a, int b) {
        if (StandInHost* host = StandInHost::Current())
            host->Record(TVEK_STANDIN_SLOT(buttonAction),
                         FormatButtons(buttons) + ", " + Join(a, b));
    }
};

void FillKeySlots(TVEKHostHooks& h) {
    TVEK_STANDIN_NEUTRAL(h, takeKeyboardFocus);
    h.buttonAction = &KeySlots::ButtonAction;
}

// The focused window gets stage 1 with no window argument: slot 7 tells the
// host only which kind of window has the focus, and the library knows which.
int StandInHost::KeyPress(char key, int flags, char virtualKey) {
    for (int stage = 0; stage < kKeyStages; ++stage)
        if (TVEKKeyPressHook(key, flags, virtualKey, stage, nullptr) == 0) return stage;
    return -1;
}

}  // namespace tvek_host
