/*
 * TVEKDefs.h: what every TVEK header shares.
 *
 * The TVEK interface is plain C: it compiles as C99 and as C++. Every function
 * is declared with TVEK_API, which exports it from libTVEK.so and gives it C
 * linkage. Plugins declare their own entry points with TVEK_PLUGIN_EXPORT
 * (TVEKPlugin.h does this for the five entry points).
 */
#ifndef TVEK_DEFS_H
#define TVEK_DEFS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define TVEK_EXTERN_C extern "C"
#define TVEK_BEGIN_DECLS extern "C" {
#define TVEK_END_DECLS }
#else
#define TVEK_EXTERN_C
#define TVEK_BEGIN_DECLS
#define TVEK_END_DECLS
#endif

#define TVEK_VISIBLE __attribute__((visibility("default")))
#define TVEK_API TVEK_VISIBLE
#define TVEK_PLUGIN_EXPORT TVEK_EXTERN_C TVEK_VISIBLE

/* A layout check that C99, C11 and C++ compilers all accept quietly. */
#ifdef __cplusplus
#define TVEK_STATIC_ASSERT(name, cond) static_assert(cond, #name)
#else
#define TVEK_STATIC_ASSERT(name, cond) typedef char tvek_static_assert_##name[(cond) ? 1 : -1]
#endif

/* The library's own interface version, as TVEKGetVersions reports it. */
#define TVEK_INTERFACE_VERSION 301

/* A plugin id: an index into the plugin table. 0 is the host itself. */
typedef int TVEKPluginID;
#define TVEK_NO_PLUGIN_ID (-1)
#define TVEK_PLUGIN_VELKOR 0

#endif
