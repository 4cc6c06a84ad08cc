/*
 * Commands: a plugin that makes a command of its own and handles it, in C.
 * It shows
 *  - creating a command under a name of its own (TVEKCreateCommand): names
 *    beginning with "sim/" are the simulator's, so pick a prefix of yours;
 *  - handlers ahead of the simulator's own handling ("before") and after it,
 *    the three phases a handler is called in, and the refcon handed back;
 *  - that a plugin's handlers are skipped while it is disabled;
 *  - unregistering in TvekPluginStop (the library also drops the handlers of
 *    a plugin that goes, and ends the commands it still holds).
 * tvek-host runs the command once, as the simulator does when its key is
 * pressed and let go. It is installed as Resources/plugins/Commands.tvk.
 */
#include <TVEK/TVEKPlugin.h>
#include <TVEK/TVEKUtilities.h>

#include <stdio.h>
#include <string.h>

#include "ExampleLog.h"

#define GREET_COMMAND "tvek/examples/commands/greet"

/* What the handlers share, reached through their refcon. */
typedef struct Greeter {
    int presses; /* how often the command began */
} Greeter;

static Greeter s_greeter;
static TVEKCommandRef s_greet;

static const char* PhaseName(TVEKCommandPhase phase) {
    switch (phase) {
    case TVEK_COMMAND_BEGIN:
        return "begins";
    case TVEK_COMMAND_CONTINUE:
        return "continues";
    case TVEK_COMMAND_END:
        return "ends";
    default:
        return "?";
    }
}

/* Runs ahead of the simulator. Returning 0 would stop the command right
   here: neither the simulator nor the "after" handlers would see it. */
static int BeforeGreet(TVEKCommandRef command, TVEKCommandPhase phase, void* refcon) {
    Greeter* greeter = (Greeter*)refcon;
    (void)command;
    if (phase == TVEK_COMMAND_BEGIN) ++greeter->presses;
    Log("Commands: greet %s (press %d), before the simulator\n", PhaseName(phase),
        greeter->presses);
    return 1;
}

/* Runs once the simulator has handled the command. */
static int AfterGreet(TVEKCommandRef command, TVEKCommandPhase phase, void* refcon) {
    (void)command;
    (void)refcon;
    if (phase == TVEK_COMMAND_END) Log("Commands: hello from the greet command!\n");
    return 1;
}

TVEK_PLUGIN_EXPORT int TvekPluginStart(char* outName, char* outSignature, char* outDescription) {
    strcpy(outName, "Commands");
    strcpy(outSignature, "tvek.examples.commands");
    strcpy(outDescription, "Example plugin: a command of its own, with handlers.");

    s_greet = TVEKCreateCommand(GREET_COMMAND, "Say hello in the log");
    if (!s_greet) {
        Log("Commands: the simulator made no command %s\n", GREET_COMMAND);
        return 0;
    }
    TVEKRegisterCommandHandler(s_greet, BeforeGreet, 1, &s_greeter);
    TVEKRegisterCommandHandler(s_greet, AfterGreet, 0, &s_greeter);
    Log("Commands: made %s and put handlers around it\n", GREET_COMMAND);
    return 1;
}

TVEK_PLUGIN_EXPORT void TvekPluginStop(void) {
    /* The same four values as at registration remove exactly these two. */
    TVEKUnregisterCommandHandler(s_greet, BeforeGreet, 1, &s_greeter);
    TVEKUnregisterCommandHandler(s_greet, AfterGreet, 0, &s_greeter);
    Log("Commands: stopped after %d press(es)\n", s_greeter.presses);
}

/* Nothing to do here: while the plugin is disabled its handlers are skipped,
   and the command reaches the simulator as it is. (The loader logs every
   entry point that a plugin leaves out, so this one defines all five.) */
TVEK_PLUGIN_EXPORT int TvekPluginEnable(void) { return 1; }
TVEK_PLUGIN_EXPORT void TvekPluginDisable(void) {}

TVEK_PLUGIN_EXPORT void TvekPluginReceiveMessage(TVEKPluginID sender, int message, void* param) {
    (void)sender;
    (void)message;
    (void)param;
}
