/*
 * Creates a test command at start whose handler sets off the host's pause command, and removes the
 * handler again at stop.
 */
#include <TVEK/TVEKPlugin.h>
#include <TVEK/TVEKUtilities.h>

#include <string.h>

/* Not an entry point: must stay inside the plugin. */
int sdk_helper(void) { return 7; }

/* Its own command, which pauses the simulator: the host's command. */
static int Pause(TVEKCommandRef command, TVEKCommandPhase phase, void* refcon) {
    (void)command;
    (void)refcon;
    /* Acts on the begin phase alone, so holding the command down toggles the pause once. */
    if (phase == TVEK_COMMAND_BEGIN) TVEKCommandOnce(TVEKFindCommand("sim/operation/pause_toggle"));
    return 1;
}

static TVEKCommandRef s_pause;

int TvekPluginStart(char* name, char* signature, char* description) {
    s_pause = TVEKCreateCommand("tvek/tests/sdk/pause", "Pause");
    TVEKRegisterCommandHandler(s_pause, Pause, 1, NULL);
    strcpy(name, "SDK plugin");
    strcpy(signature, "tvek.tests.sdk");
    strcpy(description, "built against the installed SDK");
    TVEKDebugString("SDK plugin started\n");
    /* Starts successfully only if the call reaches this plugin's own helper, which returns 7. */
    return sdk_helper() == 7;
}

/* Repeats the four arguments used for the registration. */
void TvekPluginStop(void) { TVEKUnregisterCommandHandler(s_pause, Pause, 1, NULL); }
int TvekPluginEnable(void) { return 1; }
void TvekPluginDisable(void) {}
void TvekPluginReceiveMessage(TVEKPluginID sender, int message, void* param) {
    (void)sender;
    (void)message;
    (void)param;
}
