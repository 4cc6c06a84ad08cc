/*
 * TVEKCommands.h: the simulator's commands, its named actions (key bindings,
 * buttons, menu entries). A plugin finds, makes and runs them, and adds
 * handlers that the simulator calls before or after its own handling: a
 * "before" handler can stop a command. TVEKUtilities.h includes this header.
 * All calls belong on the simulator's main thread.
 */
#ifndef TVEK_COMMANDS_H
#define TVEK_COMMANDS_H

#include "TVEKDefs.h"

TVEK_BEGIN_DECLS

/* A simulator command; null when there is no command of that name. */
typedef void* TVEKCommandRef;
TVEK_API TVEKCommandRef TVEKFindCommand(const char* name);

/* Commands are the simulator's named actions (key bindings, buttons): each
   begins, continues on every frame while it is held, and ends. Their handles
   belong to the simulator: compare them, never free them. */

/* Makes a new command; description is what the simulator shows the user. For
   a name that it already has, the simulator decides what it returns. Names
   beginning with "sim/" are the simulator's own: making one is reported to
   the error callback and to the log, and done all the same. */
TVEK_API TVEKCommandRef TVEKCreateCommand(const char* name, const char* description);

/* Begins the command as if its key went down and stays down: the simulator
   continues it on every frame until this plugin calls TVEKCommandEnd for it,
   or until this plugin is unloaded, which ends it. It is not continued while
   this plugin is disabled. Beginning a held command again changes nothing. */
TVEK_API void TVEKCommandBegin(TVEKCommandRef command);
/* Ends the command. The simulator is told even if this plugin never began it. */
TVEK_API void TVEKCommandEnd(TVEKCommandRef command);
/* Begins and at once ends the command: one press, no continuation. */
TVEK_API void TVEKCommandOnce(TVEKCommandRef command);

/* The phase a handler is called in. */
typedef int TVEKCommandPhase;
#define TVEK_COMMAND_BEGIN 0    /* the command begins */
#define TVEK_COMMAND_CONTINUE 1 /* once per frame while it is held */
#define TVEK_COMMAND_END 2      /* the command ends */

/* A command handler, called with the handle it was registered for and its
   refcon. Return 1 to let the command go on to the next handlers (and, from
   a "before" handler, to the simulator's own handling and the "after"
   handlers), 0 to stop it there. It is called only while its plugin is
   enabled. */
typedef int (*TVEKCommandCallback_f)(TVEKCommandRef command, TVEKCommandPhase phase,
                                     void* refcon);

/* Adds a handler to the command: before != 0 runs it ahead of the simulator's
   own handling, before == 0 after it. "Before" handlers run newest first,
   "after" handlers oldest first. Registering the same handler twice makes it
   run twice; a null handler is ignored. */
TVEK_API void TVEKRegisterCommandHandler(TVEKCommandRef command, TVEKCommandCallback_f handler,
                                         int before, void* refcon);
/* Removes one registration of this plugin with the same command, handler,
   before flag and refcon (of two such, the one that runs first); without one
   nothing happens. A handler may unregister itself or others while the
   command is being handled: a removed handler is not called again, and one
   registered meanwhile is first called the next time the command is handled.
   When a plugin is unloaded, its handlers go with it. */
TVEK_API void TVEKUnregisterCommandHandler(TVEKCommandRef command,
                                           TVEKCommandCallback_f handler, int before,
                                           void* refcon);

TVEK_END_DECLS

#endif
