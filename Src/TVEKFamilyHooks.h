// What each family provides to the plugin core: the per-plugin hooks that
// run around a plugin's own entry points (the order is fixed in one place,
// the lists at the top of TVEKPlugins.cpp), and the actions of the host's
// frame events (the event table in TVEKHost.cpp).
#pragma once

// ---- Around enabling, disabling and unloading a plugin ------------------------

// Display: GUI-backed windows follow their plugin's state, focus and capture
// leave it before it is disabled, and the cleanup removes its draw
// callbacks, sniffers, windows and hot keys.
void TVEKDisplayEnableHook(int plugin);
void TVEKDisplaySyncGuiWindowStateWithPluginHook(int plugin, int enabled);
void TVEKDisplayDisablePrePluginDisableHook(int plugin);
void TVEKDisplayDisablePostPluginDisableHook(int plugin);
void TVEKDisplayCleanupHook(int plugin);
// Instances: the host hears of each of the plugin's instances; the cleanup
// destroys those it still owns.
void TVEKInstanceEnableHook(int plugin);
void TVEKInstanceDisableHook(int plugin);
void TVEKInstanceCleanupHook(int plugin);
// Camera: control held by the plugin ends, telling it if it is still enabled.
void TVEKCameraDisableHook(int plugin);
void TVEKCameraCleanupHook(int plugin);
// Planes: the other aircraft are released when the plugin owns them, telling
// the waiting plugins; the cleanup also drops the plugin's own waiting request.
void TVEKPlaneDisableHook(int plugin);
void TVEKPlaneCleanupHook(int plugin);
// Commands: ends what the plugin still holds and drops its handlers.
void TVEKCommandCleanupHook(int plugin);
// Flight loops: removes every loop the plugin owns.
void TVEKProcessingCleanupHook(int plugin);
// Menus: destroys the plugin's menus and removes its items from the two
// host menus.
void TVEKMenuCleanupHook(int plugin);
// Datarefs: gives up every dataref the plugin publishes and ends its
// shared-item subscriptions.
void TVEKDataRefsCleanupHook(int plugin);
// Scenery: destroys the plugin's probes, then unloads every object it owns.
void TVEKSceneryCleanupHook(int plugin);
// Maps: takes the plugin's layers off the host's maps without telling it,
// and drops its creation hooks.
void TVEKMapCleanupHook(int plugin);

// ---- What a plugin has registered, for host tools ---------------------------

// Each adds the plugin's live registrations of its family's kinds
// (TVEK_REG_..., TVEKDiagnostics.h) to counts.
void TVEKProcessingCountRegistrations(int plugin, int* counts);
void TVEKDrawingCountRegistrations(int plugin, int* counts);
void TVEKKeysCountRegistrations(int plugin, int* counts);
void TVEKWindowsCountRegistrations(int plugin, int* counts);
void TVEKCommandCountRegistrations(int plugin, int* counts);
void TVEKMenuCountRegistrations(int plugin, int* counts);
void TVEKMapCountRegistrations(int plugin, int* counts);
void TVEKDataRefsCountRegistrations(int plugin, int* counts);
void TVEKSceneryCountRegistrations(int plugin, int* counts);
void TVEKInstanceCountRegistrations(int plugin, int* counts);
void TVEKPlaneCountRegistrations(int plugin, int* counts);
void TVEKCameraCountRegistrations(int plugin, int* counts);

// ---- Start-up --------------------------------------------------------------------

// Creates the aircraft menu and then the plugins menu, both the host's.
void TVEKInitMenus();
// At shutdown, once the plugins are gone: frees the library's records of the
// two, so that a host that starts the library again leaks nothing.
void TVEKShutdownMenus();

// ---- The host's frame events ---------------------------------------------------

// Event 0, before the flight loops: hands every held button to the host.
void TVEKDoRepeatedButtons();
// Events 0 and 10: one flight-loop pass; carries out a requested reload at
// its end. Always 1.
int TVEKDoFlightLoopProcessing(float now, int phase);
// Event 9: continues every command that an enabled plugin holds.
void TVEKCommandRepeatHook();
// Event 1: ends short-term camera control, telling the controller.
void TVEKReleaseCamera();
