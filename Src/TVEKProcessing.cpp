// Flight loop processing, run by the host's frame events.

#include "TVEKPrivate.h"

// One pass of the frame's flight loops. A reload that a plugin requested is
// carried out here, once the pass is over, so that it never happens inside
// the requesting plugin's own call.
int TVEKDoFlightLoopProcessing(float /*now*/, int /*phase*/) {
    if (gScheduleReload) TVEKReloadPluginsInternal();
    return 1;
}
