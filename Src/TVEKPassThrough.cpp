// The near pass-throughs: exports that reach one host slot with a small
// change of arguments. The pure ones, which change nothing, are generated
// from TVEKPassThrough.def in TVEKPassThrough.S.

#include "TVEKDiagnosticsHooks.h"
#include "TVEKHostTable.h"

#include <TVEK/TVEKDisplay.h>
#include <TVEK/TVEKNavigation.h>
#include <TVEK/TVEKUtilities.h>

TVEK_API void TVEKGetMouseLocation(int* x, int* y) {
    TVEK_MAIN_THREAD_ONLY();
    gHooks->getMouseLocation(x, y, kMouseAskedByPlugin);
}

TVEK_API void TVEKGetMouseLocationGlobal(int* x, int* y) {
    TVEK_MAIN_THREAD_ONLY();
    gHooks->getMouseLocationGlobal(x, y, kMouseAskedByPlugin);
}

// Slot 99 also creates commands: a plugin's find never does.
TVEK_API TVEKCommandRef TVEKFindCommand(const char* name) {
    TVEK_MAIN_THREAD_ONLY(nullptr);
    return gHooks->findCommand(name, nullptr, 0);
}

// The host's slot takes floats.
TVEK_API float TVEKGetMagneticVariation(double latitude, double longitude) {
    TVEK_MAIN_THREAD_ONLY(0);
    return gHooks->getMagneticVariation(static_cast<float>(latitude),
                                        static_cast<float>(longitude));
}
