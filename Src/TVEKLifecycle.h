// The plugin core's operations that other sources start: loading and
// discovery, enabling, disabling, unloading and reloading, and the group of
// the user's aircraft plugins.
#pragma once

#include <optional>
#include <string>
#include <vector>

// ---- Loading one plugin and discovery ----------------------------------------

void* TVEKLoadDLL(const char* path);
void TVEKUnloadDLL(void* handle);
// Closes a plugin's library now, or when the last open dispatch scope closes.
void TVEKUnloadDLLWhenUnused(void* handle);
void* TVEKFindSymbol(void* handle, const char* name, int logFailure);
int LoadOnePlugin(const std::string& path, int logMissing, int isAircraftPlugin);
int LoadFatPlugin(const std::string& folderName, const std::string& folderPath,
                  int isAircraftPlugin);

void TVEKFetchDirectoryContents(const char* folder, const char* pattern,
                                std::vector<std::string>& names);
// Appends the host record, then loads the main plugins folder.
void TVEKFindAndLoadPlugins(const char* systemPath);
void TVEKFindAndLoadAcfPlugins(const char* aircraftFolder);
void TVEKFindAndLoadSceneryPlugins(const char* sceneryPath);
// The folder of the user's aircraft (host slot 29, plane 0), or none when the
// host's path has no '/'.
std::optional<std::string> TVEKUserAircraftFolder();

// The host record, id 0: the first record of every table.
void TVEKAppendHostRecord();

// ---- Lifecycle ---------------------------------------------------------------

extern bool gScheduleReload;
void TVEKEnableAllPlugins();
void TVEKDisableAllPlugins();
void UnloadOnePlugin(int plugin);
// A plugin refused at its start, as a refusal (no stop entry point) or as a
// duplicate (its stop entry point runs): released, its record removed while
// it is the last one.
void TVEKRefusePlugin(int plugin, bool callStop);
void TVEKUnloadPlugins();
void TVEKReloadPluginsInternal();
// Runs the cleanup again for the plugins released while plugin code was on
// the stack, once none is: a plugin whose own call led to its unload goes on
// in its code after its cleanup, and what it registers then goes too.
void TVEKSweepPluginsReleasedWhileRunning();
// Whether the record is such a plugin's, kept until then.
bool TVEKAwaitsSweep(int plugin);
// Whether the one record that carries the signature is such a record: it
// makes no plugin a duplicate.
bool TVEKOnlyAGonePluginCarries(const std::string& signature);

// ---- The user's aircraft plugins ----------------------------------------------

extern std::vector<int> gCurrentAircraftPluginIDS;
bool TVEKIsAcfPlugin(int plugin);
void TVEKEnableACFPlugins();
void TVEKDisableACFPlugins();
void TVEKUnloadAcfPlugin();
// The user's aircraft is unloaded: its plugins are disabled, then unloaded,
// and none of them is enabled again meanwhile.
void TVEKUnloadUserAircraftGroup();
