// Echo: a folder plugin in C++. It shows
//  - the folder plugin layout: Resources/plugins/Echo/lin_x64/Echo.tvk;
//  - turning on a feature in TvekPluginStart (native paths, so that the path
//    TVEKGetPluginInfo reports is the simulator's own);
//  - telling every plugin that it is ready (TVEK_NO_PLUGIN_ID as target), and
//    answering a message by sending back to its sender.
// Entry points are called from C: do not let an exception leave one.
#include <TVEK/TVEKPlugin.h>
#include <TVEK/TVEKUtilities.h>

#include <cstring>
#include <string>

#include "ExampleMessages.h"

namespace {

void Log(const std::string& line) { TVEKDebugString(("Echo: " + line + "\n").c_str()); }

std::string Me() {
    char name[256], path[256];
    TVEKGetPluginInfo(TVEKGetMyID(), name, path, nullptr, nullptr);
    return "plugin " + std::to_string(TVEKGetMyID()) + ", " + name + ", in " + path;
}

}  // namespace

TVEK_PLUGIN_EXPORT int TvekPluginStart(char* outName, char* outSignature, char* outDescription) {
    std::strcpy(outName, "Echo");
    std::strcpy(outSignature, EXAMPLE_ECHO_SIGNATURE);
    std::strcpy(outDescription, "Example plugin: answers every ping with a pong.");
    TVEKEnableFeature("TVEK_USE_NATIVE_PATHS", 1);
    Log("started as plugin " + std::to_string(TVEKGetMyID()));
    return 1;
}

TVEK_PLUGIN_EXPORT void TvekPluginStop() { Log("stopped"); }

TVEK_PLUGIN_EXPORT int TvekPluginEnable() {
    Log("enabled: " + Me());
    TVEKSendMessageToPlugin(TVEK_NO_PLUGIN_ID, EXAMPLE_MSG_ECHO_READY, nullptr);
    return 1;
}

TVEK_PLUGIN_EXPORT void TvekPluginDisable() { Log("disabled"); }

TVEK_PLUGIN_EXPORT void TvekPluginReceiveMessage(TVEKPluginID sender, int message, void* param) {
    if (message == EXAMPLE_MSG_ECHO_READY) return;  // our own announcement
    if (message != EXAMPLE_MSG_PING) {
        Log("message " + std::to_string(message) + " from plugin " + std::to_string(sender));
        return;
    }
    Log(std::string("plugin ") + std::to_string(sender) + " says: " +
        static_cast<const char*>(param));
    TVEKSendMessageToPlugin(sender, EXAMPLE_MSG_PONG, param);
}
