/*
 * Hello: the smallest useful plugin, in plain C. It shows
 *  - the entry points a plugin defines and what each must return;
 *  - writing to the simulator's log with TVEKDebugString;
 *  - reading its own id and record (TVEKGetMyID, TVEKGetPluginInfo);
 *  - finding another plugin by its signature and sending it a message, and
 *    coping with that plugin not being enabled yet (plugins are enabled one
 *    after the other, loose libraries such as this one first).
 * It is installed as Resources/plugins/Hello.tvk.
 */
#include <TVEK/TVEKPlugin.h>
#include <TVEK/TVEKUtilities.h>

#include <stdio.h>
#include <string.h>

#include "ExampleMessages.h"
#include "ExampleLog.h"

static void GreetEcho(void) {
    TVEKPluginID echo = TVEKFindPluginBySignature(EXAMPLE_ECHO_SIGNATURE);
    if (echo == TVEK_NO_PLUGIN_ID || !TVEKIsPluginEnabled(echo)) {
        Log("Hello: Echo is not enabled yet, waiting for it\n");
        return;
    }
    Log("Hello: sending a ping to plugin %d\n", echo);
    /* Delivered inside this call: the text only has to live until it returns. */
    TVEKSendMessageToPlugin(echo, EXAMPLE_MSG_PING, (void*)"hello from Hello");
}

TVEK_PLUGIN_EXPORT int TvekPluginStart(char* outName, char* outSignature, char* outDescription) {
    /* Each buffer holds 256 bytes. */
    strcpy(outName, "Hello");
    strcpy(outSignature, EXAMPLE_HELLO_SIGNATURE);
    strcpy(outDescription, "Example plugin: says hello to Echo.");
    Log("Hello: started as plugin %d\n", TVEKGetMyID());
    return 1;
}

TVEK_PLUGIN_EXPORT void TvekPluginStop(void) { Log("Hello: stopped\n"); }

TVEK_PLUGIN_EXPORT int TvekPluginEnable(void) {
    char name[256], path[256], signature[256], description[256];
    TVEKGetPluginInfo(TVEKGetMyID(), name, path, signature, description);
    Log("Hello: enabled: I am plugin %d, %s (%s), loaded from %s\n", TVEKGetMyID(), name,
        signature, path);
    GreetEcho();
    return 1;
}

TVEK_PLUGIN_EXPORT void TvekPluginDisable(void) { Log("Hello: disabled\n"); }

TVEK_PLUGIN_EXPORT void TvekPluginReceiveMessage(TVEKPluginID sender, int message, void* param) {
    switch (message) {
    case EXAMPLE_MSG_ECHO_READY:
        GreetEcho();
        break;
    case EXAMPLE_MSG_PONG:
        Log("Hello: plugin %d answered: %s\n", sender, (const char*)param);
        break;
    default:
        /* The simulator's notifications (sender 0) and anything else. */
        Log("Hello: message %d from plugin %d\n", message, sender);
        break;
    }
}
