/*
 * TVEKPlugin.h: plugins, their ids, their lifecycle, features and errors.
 *
 * A plugin is a shared object named *.tvk that defines TvekPluginStart and,
 * optionally, the four other entry points below. The library starts it once
 * at load, enables it, may disable and enable it again, and stops it before
 * unloading. Every plugin has an id, its index in the plugin table; the host
 * itself is id 0. Everything a plugin creates is owned by the plugin that is
 * current at that moment, which is the calling plugin inside its own entry
 * points and callbacks.
 */
#ifndef TVEK_PLUGIN_H
#define TVEK_PLUGIN_H

#include "TVEKDefs.h"

TVEK_BEGIN_DECLS

/* ---- Entry points a plugin defines --------------------------------------- */

/* Required. Write a name, a unique signature (e.g. "mycompany.myplugin") and
   a description, each a zero-terminated text of at most 255 bytes, into the
   three 256-byte buffers. Return non-zero to start, 0 to refuse. */
TVEK_PLUGIN_EXPORT int TvekPluginStart(char* outName, char* outSignature, char* outDescription);
/* Optional. Called once before the plugin is unloaded. */
TVEK_PLUGIN_EXPORT void TvekPluginStop(void);
/* Optional. Return non-zero when the plugin is now enabled. */
TVEK_PLUGIN_EXPORT int TvekPluginEnable(void);
/* Optional. */
TVEK_PLUGIN_EXPORT void TvekPluginDisable(void);
/* Optional. A message from another plugin or from the host (sender 0). */
TVEK_PLUGIN_EXPORT void TvekPluginReceiveMessage(TVEKPluginID sender, int message, void* param);

/* ---- Finding plugins -------------------------------------------------------- */

/* The calling plugin's own id. */
TVEK_API TVEKPluginID TVEKGetMyID(void);
/* The number of plugins, the host (id 0) included. */
TVEK_API int TVEKCountPlugins(void);
/* The id of the plugin at an index from 0 to TVEKCountPlugins() - 1. */
TVEK_API TVEKPluginID TVEKGetNthPlugin(int index);
/* The plugin whose library file has this path, or -1. */
TVEK_API TVEKPluginID TVEKFindPluginByPath(const char* path);
/* The plugin that reported this signature, or -1. */
TVEK_API TVEKPluginID TVEKFindPluginBySignature(const char* signature);
/* Copies a plugin's name, file path, signature and description into the
   buffers that are not null; each buffer must hold 256 bytes. Texts are cut
   to 255 bytes. An unknown id leaves the buffers unchanged. */
TVEK_API void TVEKGetPluginInfo(TVEKPluginID plugin, char* outName, char* outFilePath,
                                char* outSignature, char* outDescription);
/* A name for the current plugin, for diagnostics. */
TVEK_API const char* TVEKDebugGetCurrentPluginName(void);

/* ---- Enabling and disabling --------------------------------------------- */

/* 1 when the plugin is enabled, 0 when not or when the id is unknown. */
TVEK_API int TVEKIsPluginEnabled(TVEKPluginID plugin);
/* Returns 1 when the plugin is enabled afterwards. The host (0) is ignored. */
TVEK_API int TVEKEnablePlugin(TVEKPluginID plugin);
TVEK_API void TVEKDisablePlugin(TVEKPluginID plugin);
/* Asks for every plugin to be unloaded and loaded again. This happens after
   the current frame's flight loops, never inside this call. */
TVEK_API void TVEKReloadPlugins(void);

/* ---- Messages --------------------------------------------------------------- */

/* Sends a message to one plugin, or to every plugin with TVEK_NO_PLUGIN_ID.
   Only enabled plugins that define TvekPluginReceiveMessage receive it; the
   host (0) receives it too. Delivery happens inside this call. */
TVEK_API void TVEKSendMessageToPlugin(TVEKPluginID plugin, int message, void* param);

/* ---- Features ---------------------------------------------------------------- */

/* Feature names: "TVEK_WANTS_REFLECTIONS", "TVEK_USE_NATIVE_PATHS",
   "TVEK_USE_NATIVE_WIDGET_WINDOWS". Features are per plugin and off at start. */
typedef void (*TVEKFeatureEnumerator_f)(const char* name, void* refcon);

/* 1 when the library knows the feature (exact, case-sensitive name). */
TVEK_API int TVEKHasFeature(const char* feature);
/* The calling plugin's value for the feature, 0 when off. */
TVEK_API int TVEKIsFeatureEnabled(const char* feature);
/* Sets the calling plugin's value for the feature; non-zero turns it on. */
TVEK_API void TVEKEnableFeature(const char* feature, int enable);
/* Calls the enumerator once per known feature, in a fixed order. */
TVEK_API void TVEKEnumerateFeatures(TVEKFeatureEnumerator_f enumerator, void* refcon);

/* ---- Errors -------------------------------------------------------------------- */

/* Receives a description of the calling plugin's misuse of the interface,
   inside the call that detected it. */
typedef void (*TVEKError_f)(const char* message);

/* Installs the calling plugin's error callback; null turns reports off. */
TVEK_API void TVEKSetErrorCallback(TVEKError_f callback);

TVEK_END_DECLS

#endif
