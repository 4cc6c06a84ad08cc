/*
 * TVEKUtilities.h: the small services a plugin uses to find its way around
 * the simulator: writing to the simulator's log, asking for its folders,
 * splitting a path, listing a folder page by page, versions and language,
 * looking up a simulator function or command by name, loading and saving
 * data files, and emulating key presses. Commands (TVEKCommands.h, included
 * here) can also be made, run and handled.
 *
 * Paths: a plugin that has not enabled the native-paths feature gets and
 * gives paths in the classic form; one that has gets them as the simulator
 * writes them. On this platform both forms are the same UTF-8 text with '/'.
 * All calls belong on the simulator's main thread.
 */
#ifndef TVEK_UTILITIES_H
#define TVEK_UTILITIES_H

#include "TVEKCommands.h"
#include "TVEKDefs.h"

TVEK_BEGIN_DECLS

/* ---- Log ------------------------------------------------------------------- */

/* Appends the text to the simulator's log exactly as given: no prefix and no
   line end are added, so end your lines with '\n' yourself. */
TVEK_API void TVEKDebugString(const char* text);

/* ---- Folders and paths ------------------------------------------------------ */

/* Buffers that receive a path from TVEKGetSystemPath / TVEKGetPrefsPath must
   hold this many bytes. */
#define TVEK_PATH_BUFFER_SIZE 512

/* The simulator's own folder, ending with a separator. outPath: 512 bytes. */
TVEK_API void TVEKGetSystemPath(char* outPath);
/* The simulator's preferences folder. outPath: 512 bytes. */
TVEK_API void TVEKGetPrefsPath(char* outPath);
/* The separator of the paths this plugin sees, as a NUL-terminated text that
   stays valid for the life of the library. */
TVEK_API const char* TVEKGetDirectorySeparator(void);
/* Splits a path in place: one trailing separator is dropped, the last
   separator becomes the end of the folder part, and the result points at the
   file name. A path without separator is left as it is and is itself the
   name. */
TVEK_API char* TVEKExtractFileAndPath(char* fullPath);

/* Lists a folder (files and subfolders, never "." or "..", in no particular
   order) one page per call. Names from number firstReturn on are copied one
   after the other, each with its NUL, into fileNames (fileNameBufSize bytes);
   when indices is given, entry k points at the k-th name copied and at most
   indexCount names are copied. Copying stops at the first name that does not
   fit. When the folder's end was reached and there is still a byte (and an
   index entry) left, an empty name (and a null index entry) closes the list
   and the result is 1; otherwise 0: call again with firstReturn increased by
   *returnedFiles. *totalFiles receives the number of entries of the whole
   folder. fileNames, indices, totalFiles and returnedFiles may be null; a
   folder that cannot be read lists as empty. */
TVEK_API int TVEKGetDirectoryContents(const char* path, int firstReturn, char* fileNames,
                                      int fileNameBufSize, char** indices, int indexCount,
                                      int* totalFiles, int* returnedFiles);

/* ---- Data files ------------------------------------------------------------- */

/* Loads or saves one of the simulator's data files; fileType is 1 or 2, what
   each holds is the simulator's matter. The result is the simulator's, or 0
   when the call is refused (another type, a null path); the reason goes to
   the plugin's error callback. */
TVEK_API int TVEKLoadDataFile(int fileType, const char* path);
TVEK_API int TVEKSaveDataFile(int fileType, const char* path);

/* ---- Library and simulator ---------------------------------------------------- */

/* 1 once the simulator has started the library, 0 before. */
TVEK_API int TVEKInitialized(void);
/* Each output may be null. libraryVersion receives TVEK_INTERFACE_VERSION. */
TVEK_API void TVEKGetVersions(int* hostVersion, int* libraryVersion, int* hostID);
/* The simulator's language code, as it defines it. */
TVEK_API int TVEKGetLanguage(void);
/* A function that the simulator offers by name, or its answer (normally null)
   for a name it does not offer. */
TVEK_API void* TVEKFindSymbol(const char* name);

/* ---- Keys ----------------------------------------------------------------------- */

/* Emulates a key press: keyType says how key is to be read (the simulator's
   key-event kinds), key is the key's code. */
TVEK_API void TVEKSimulateKeyPress(int keyType, int key);
/* Has the simulator speak the text (and show it where speech is off). */
TVEK_API void TVEKSpeakString(const char* text);
/* Emulates the key stroke bound to one of the simulator's command keys. */
TVEK_API void TVEKCommandKeyStroke(int commandKey);

/* ---- Joystick buttons and key names --------------------------------------------- */

/* Emulates pressing a joystick button: the simulator sees it go down now and
   held on every frame from then on, until TVEKCommandButtonRelease with the
   same id. Holds are counted, not owned: a button pressed twice needs two
   releases, any plugin may release it, and nothing releases it when the
   plugin that pressed it goes away. Button 0 is announced to the simulator
   but never held. */
TVEK_API void TVEKCommandButtonPress(int button);
/* Emulates releasing a joystick button; drops one hold of it, if any. The
   simulator sees the release even when the button was not held. */
TVEK_API void TVEKCommandButtonRelease(int button);

/* The printable name of a virtual key code ("A", "F1", "Numpad-Enter"), or
   "Unknown" for a code without one. The text is static: it stays valid for
   the life of the library and must not be changed or freed. */
TVEK_API const char* TVEKGetVirtualKeyDescription(char virtualKey);

TVEK_END_DECLS

#endif
