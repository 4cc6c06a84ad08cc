/*
 * TVEKInstance.h: instances, copies of an object that the simulator keeps and
 * draws by itself.
 *
 * TVEKDrawObjects draws an object from the drawing phase, once per call. An
 * instance is created once, placed whenever it moves, and from then on drawn
 * by the simulator, frame after frame, until it is destroyed. An instance
 * also carries values for datarefs that the object's animations read: their
 * names are fixed when it is created, their values come with each placement.
 *
 * An instance belongs to the plugin that created it. When that plugin is
 * disabled, and when it is enabled again, the simulator is told so for each
 * of its instances; they stay where they are. Whatever instances the plugin
 * still has when it is unloaded are destroyed for it, before the objects it
 * loaded are unloaded. All calls belong on the main thread.
 */
#ifndef TVEK_INSTANCE_H
#define TVEK_INSTANCE_H

#include "TVEKDefs.h"
#include "TVEKScenery.h"

TVEK_BEGIN_DECLS

/* An instance, as TVEKCreateInstance returns it. Opaque: keep it and pass it
   back. */
typedef void* TVEKInstanceRef;

/* Creates an instance of object (TVEKLoadObject's), owned by the calling
   plugin. datarefs lists the names of the datarefs whose values each
   placement brings, ended by a null pointer; null, or a list holding only
   the null pointer, for none. The simulator reads the list during this
   call. Neither argument is checked here. */
TVEK_API TVEKInstanceRef TVEKCreateInstance(TVEKObjectRef object, const char** datarefs);

/* Destroys an instance, any plugin's. A handle that is not a live instance
   (never created, or destroyed already) is ignored. */
TVEK_API void TVEKDestroyInstance(TVEKInstanceRef instance);

/* Gives an instance new dataref values and moves it. data holds one float
   per name of the creation's list, in that order, and goes to the simulator
   first; then the instance is placed at *position, whose structSize is not
   checked. A null position changes the values only. A handle that is not a
   live instance is ignored. */
TVEK_API void TVEKInstanceSetPosition(TVEKInstanceRef instance, const TVEKDrawInfo_t* position,
                                      const float* data);

TVEK_END_DECLS

#endif
