/*
 * TVEKDataAccess.h: datarefs, the simulator's named values.
 *
 * A dataref is a value that someone publishes under a name: the simulator
 * publishes its own state this way, plugins publish theirs, and shared items
 * are published by the library on behalf of the plugins that share them. The
 * library keeps no value of its own: each read or write is handed to the
 * publisher's accessor callback, called as the publishing plugin.
 *
 * Look a name up once with TVEKFindDataRef and keep the handle: reads and
 * writes through a handle do no name lookup. A handle stays safe to pass for
 * the life of the library, also after its publisher has given the name up;
 * such a dataref reads as 0 and ignores writes until someone publishes the
 * name again, and then the old handle reaches the new publisher.
 *
 * Reads and writes never convert between kinds: a dataref published only as
 * a float reads as 0 through TVEKGetDatai. Ask TVEKGetDataRefTypes first when
 * unsure. All calls belong on the simulator's main thread.
 */
#ifndef TVEK_DATA_ACCESS_H
#define TVEK_DATA_ACCESS_H

#include "TVEKDefs.h"

TVEK_BEGIN_DECLS

/* A dataref, as the library hands it out. Opaque: keep it, pass it back. */
typedef void* TVEKDataRef;

/* The kinds a dataref offers, as bits: a dataref may offer several. */
typedef int TVEKDataTypeID;
#define TVEK_TYPE_UNKNOWN 0
#define TVEK_TYPE_INT 1         /* 32-bit signed integer */
#define TVEK_TYPE_FLOAT 2       /* 32-bit float */
#define TVEK_TYPE_DOUBLE 4      /* 64-bit double */
#define TVEK_TYPE_FLOAT_ARRAY 8 /* array of 32-bit floats */
#define TVEK_TYPE_INT_ARRAY 16  /* array of 32-bit signed integers */
#define TVEK_TYPE_DATA 32       /* untyped bytes */

/* ---- Finding datarefs ------------------------------------------------------ */

/* The dataref of that name (compared byte by byte), or null when nobody
   publishes it now. */
TVEK_API TVEKDataRef TVEKFindDataRef(const char* name);
/* 1 when the handle is a dataref that someone publishes now, else 0. Any
   pointer may be passed. */
TVEK_API int TVEKIsDataRefGood(TVEKDataRef dataRef);
/* The TVEK_TYPE_... bits the publisher offers (also after it gave the name
   up), 0 for null. */
TVEK_API TVEKDataTypeID TVEKGetDataRefTypes(TVEKDataRef dataRef);
/* Non-zero when writes reach the publisher, 0 for null. */
TVEK_API int TVEKCanWriteDataRef(TVEKDataRef dataRef);

/* ---- Reading and writing ------------------------------------------------------ */
/* Each pair reaches the publisher's accessor of that kind only. A read gives
   0 and a write does nothing when the publisher does not offer the kind,
   does not allow writing, is not enabled, or has given the name up. */

TVEK_API int TVEKGetDatai(TVEKDataRef dataRef);
TVEK_API void TVEKSetDatai(TVEKDataRef dataRef, int value);
TVEK_API float TVEKGetDataf(TVEKDataRef dataRef);
TVEK_API void TVEKSetDataf(TVEKDataRef dataRef, float value);
TVEK_API double TVEKGetDatad(TVEKDataRef dataRef);
TVEK_API void TVEKSetDatad(TVEKDataRef dataRef, double value);

/* Arrays and bytes. Reads copy up to max elements (bytes for TVEKGetDatab),
   starting at element number offset, into values and return how many were
   copied; with values null they return the number of elements instead.
   Writes copy count elements from values to element number offset. This is
   the convention of the library's own accessors and of well-behaved
   publishers; the library passes the arguments to the publisher unchanged. */
TVEK_API int TVEKGetDatavi(TVEKDataRef dataRef, int* values, int offset, int max);
TVEK_API void TVEKSetDatavi(TVEKDataRef dataRef, int* values, int offset, int count);
TVEK_API int TVEKGetDatavf(TVEKDataRef dataRef, float* values, int offset, int max);
TVEK_API void TVEKSetDatavf(TVEKDataRef dataRef, float* values, int offset, int count);
TVEK_API int TVEKGetDatab(TVEKDataRef dataRef, void* values, int offset, int max);
TVEK_API void TVEKSetDatab(TVEKDataRef dataRef, void* values, int offset, int count);

/* ---- Publishing datarefs ------------------------------------------------------ */

/* The accessors a publisher offers. Each receives the reference constant
   given for reads or for writes, and runs with the publisher as the current
   plugin, whoever reads or writes. Array and byte accessors should follow
   the convention given above for TVEKGetDatavi and TVEKSetDatavi. */
typedef int (*TVEKGetDatai_f)(void* refcon);
typedef void (*TVEKSetDatai_f)(void* refcon, int value);
typedef float (*TVEKGetDataf_f)(void* refcon);
typedef void (*TVEKSetDataf_f)(void* refcon, float value);
typedef double (*TVEKGetDatad_f)(void* refcon);
typedef void (*TVEKSetDatad_f)(void* refcon, double value);
typedef int (*TVEKGetDatavi_f)(void* refcon, int* values, int offset, int max);
typedef void (*TVEKSetDatavi_f)(void* refcon, int* values, int offset, int count);
typedef int (*TVEKGetDatavf_f)(void* refcon, float* values, int offset, int max);
typedef void (*TVEKSetDatavf_f)(void* refcon, float* values, int offset, int count);
typedef int (*TVEKGetDatab_f)(void* refcon, void* values, int offset, int max);
typedef void (*TVEKSetDatab_f)(void* refcon, void* values, int offset, int count);

/* Publishes a dataref under the calling plugin. Any accessor may be null (the
   kinds it would serve then read as 0 and ignore writes); types is reported
   to readers as given. The name is copied. A name that someone else (or the
   caller itself) publishes now is not taken: the call reports to the error
   callback and returns the existing handle. A name given up earlier is taken
   over, in the same handle that others may still hold. Null name: null. */
TVEK_API TVEKDataRef TVEKRegisterDataAccessor(
    const char* name, TVEKDataTypeID types, int writable,
    TVEKGetDatai_f readInt, TVEKSetDatai_f writeInt,
    TVEKGetDataf_f readFloat, TVEKSetDataf_f writeFloat,
    TVEKGetDatad_f readDouble, TVEKSetDatad_f writeDouble,
    TVEKGetDatavi_f readIntArray, TVEKSetDatavi_f writeIntArray,
    TVEKGetDatavf_f readFloatArray, TVEKSetDatavf_f writeFloatArray,
    TVEKGetDatab_f readData, TVEKSetDatab_f writeData,
    void* readRefcon, void* writeRefcon);
/* Gives up a dataref the calling plugin published. The handle stays safe to
   pass; the name is free for the next publisher. Datarefs a plugin still
   publishes when it is unloaded are given up for it. */
TVEK_API void TVEKUnregisterDataAccessor(TVEKDataRef dataRef);

/* ---- Shared data ----------------------------------------------------------------- */
/* A shared item is a value that no plugin publishes: the first plugin to share
   a name makes the library keep storage for it and publish it, as a writable
   dataref of that name, for as long as the library runs. Any plugin reads and
   writes it like any other dataref; arrays and bytes grow to take what is
   written past their end (and a write with a negative offset or count, or
   one too large to address, is ignored). Items outlive the plugins that
   shared them. */

/* Called after each write of a shared item, with the subscriber's reference
   constant and the subscribing plugin current; also when the value did not
   change, and also for the plugin that wrote it. */
typedef void (*TVEKDataChanged_f)(void* refcon);

/* Shares the name with one type: exactly one TVEK_TYPE_... value (other values
   make an item that reads as 0 and ignores writes). With a callback, the
   caller also subscribes to changes; the same subscription may be made
   twice and is then called twice. Returns 1, or 0 when the name is already
   shared with another type (or is null). */
TVEK_API int TVEKShareData(const char* name, TVEKDataTypeID type, TVEKDataChanged_f callback,
                           void* refcon);
/* Ends one subscription made by the caller with the same name, type,
   callback and refcon. Returns 1 when one was ended, else 0. The item
   stays. */
TVEK_API int TVEKUnshareData(const char* name, TVEKDataTypeID type, TVEKDataChanged_f callback,
                             void* refcon);

TVEK_END_DECLS

#endif
