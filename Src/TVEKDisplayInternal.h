// What the display's three sources (drawing, windows, keys) ask of each
// other: the windows' part of a drawing pass, the focused window's part of a
// key press, and the cleanups that the display's one cleanup hook runs.
#pragma once

// ---- Windows, for the drawing hooks ------------------------------------------

// The window pass of the windows phase (inFixedWindow: the GUI-backed window
// the host is drawing, or null for the classic windows): the capture window's
// drag of this frame, then the windows back to front.
void TVEKDrawWindowsPass(void* inFixedWindow);
// Whether that pass would draw anything: a visible window of an enabled plugin.
bool TVEKHasWindowToDraw();

// ---- Windows, for the key stages -------------------------------------------------

// Stage 1: the focused window, when the event is for it. 0: it took the key.
int TVEKDeliverKeyToFocus(char key, int flags, char virtualKey, const void* inFixedWindow);

// ---- Drawing and keys, for the display's cleanup hook --------------------------

void TVEKDrawCallbackCleanup(int plugin);
void TVEKKeySnifferCleanup(int plugin);
void TVEKHotKeyCleanup(int plugin);
