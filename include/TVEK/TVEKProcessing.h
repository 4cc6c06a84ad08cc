/*
 * TVEKProcessing.h: time, and work that runs as the simulator's frames go by.
 *
 * The simulator keeps its own clock: the elapsed simulator time in seconds.
 * It is the clock by which periodic plugin work is scheduled, so read it
 * here rather than from the operating system when timing that work.
 */
#ifndef TVEK_PROCESSING_H
#define TVEK_PROCESSING_H

#include "TVEKDefs.h"

TVEK_BEGIN_DECLS

/* ---- Time ------------------------------------------------------------------ */

/* Seconds of simulator time since the simulator started. */
TVEK_API float TVEKGetElapsedTime(void);

TVEK_END_DECLS

#endif
