// Commands: the host owns the commands and runs them. The library keeps
// which commands each plugin holds (to continue them every frame and to end
// them when the plugin goes) and the handlers that plugins put around the
// host's handling.
//
// Handlers run inside a walk of their command's list and may unregister
// themselves or others, register more, or have the host run the same
// command again from within; held commands are begun and ended by the very
// handlers that continuing one runs. Both live in resource lists whose walks
// see only the records that existed when they began: a removed record is not
// called again, and one added meanwhile first runs the next time.

#include "TVEKDiagnosticsHooks.h"
#include "TVEKFamilyHooks.h"
#include "TVEKHostTable.h"
#include "TVEKLog.h"
#include "TVEKPluginTable.h"
#include "TVEKResourceList.h"

#include <TVEK/TVEKCommands.h>
#include <TVEK/TVEKPlugin.h>

#include <cstring>
#include <map>

namespace {

struct TVEKCommandCB_t : TVEKResource_t<TVEKCommandCB_t> {
    TVEKCommandCallback_f callback;
    void* refcon;
};

// A command that its owner has begun and not yet ended.
struct TVEKHeldCommand : TVEKResource_t<TVEKHeldCommand> {
    TVEKCommandRef command;
};

using TVEKCommandHandlerList =
    TVEKResourceList<TVEKCommandCB_t, TVEKHandleKind::kCommandHandler, TVEKWalkSees::kExistingOnly>;

// By command; an entry, once made, stays (empty), so a list that is being
// walked never goes away under its walk.
using TVEKCommandHandlers = std::map<TVEKCommandRef, TVEKCommandHandlerList>;

struct CommandState {
    TVEKCommandHandlers preHooks;   // ahead of the host's handling, newest first
    TVEKCommandHandlers postHooks;  // after it, oldest first
    // The commands each plugin holds, by plugin id and then by address: the
    // order in which they are continued and ended.
    TVEKResourceList<TVEKHeldCommand, TVEKHandleKind::kHeldCommand, TVEKWalkSees::kExistingOnly>
        held;
};
CommandState gCommands;

// Slot 99's third argument.
constexpr int kCreateCommand = 1;
constexpr char kHostCommandPrefix[] = "sim/";
constexpr size_t kHostCommandPrefixLength = sizeof kHostCommandPrefix - 1;

TVEKCommandHandlers& HandlersFor(int before) {
    return before ? gCommands.preHooks : gCommands.postHooks;
}

bool Before(const TVEKHeldCommand& a, int plugin, TVEKCommandRef command) {
    return a.owner != plugin ? a.owner < plugin : a.command < command;
}

// The live record of a command the plugin holds, or null.
TVEKHeldCommand* FindHeld(int plugin, TVEKCommandRef command) {
    for (TVEKHeldCommand* h : gCommands.held.LiveRecords())
        if (h->owner == plugin && h->command == command) return h;
    return nullptr;
}

void Hold(int plugin, TVEKCommandRef command) {
    if (FindHeld(plugin, command)) return;  // a set: held once however often begun
    TVEKHeldCommand* position = nullptr;
    for (TVEKHeldCommand* h : gCommands.held.AllRecords())
        if (!Before(*h, plugin, command)) {
            position = h;
            break;
        }
    gCommands.held.AddBefore(new TVEKHeldCommand{{plugin}, command}, position);
}

}  // namespace

TVEK_API TVEKCommandRef TVEKCreateCommand(const char* name, const char* description) {
    TVEK_MAIN_THREAD_ONLY(nullptr);
    // Reported, not refused: the host makes the command all the same.
    if (name && std::strncmp(name, kHostCommandPrefix, kHostCommandPrefixLength) == 0) {
        TVEKSendError("Plugin is illegally registering a command with the prefix sim/");
        TVEKLogPluginWarning("It is illegal to register a command starting with sim/");
    }
    return gHooks->findCommand(name, description, kCreateCommand);
}

TVEK_API void TVEKCommandBegin(TVEKCommandRef command) {
    TVEK_MAIN_THREAD_ONLY();
    Hold(gDispatchedPlugin, command);
    gHooks->commandBegin(command);
}

TVEK_API void TVEKCommandEnd(TVEKCommandRef command) {
    TVEK_MAIN_THREAD_ONLY();
    const int plugin = gDispatchedPlugin;
    gHooks->commandEnd(command);
    if (TVEKHeldCommand* held = FindHeld(plugin, command)) gCommands.held.Remove(held);
}

TVEK_API void TVEKCommandOnce(TVEKCommandRef command) {
    TVEK_MAIN_THREAD_ONLY();
    gHooks->commandBegin(command);
    gHooks->commandEnd(command);
}

void TVEKCommandRepeatHook() {
    // Continuing a command runs its handlers, which may begin and end
    // commands: what is ended meanwhile is skipped, what is begun waits for
    // the next frame.
    for (TVEKHeldCommand* held : gCommands.held.LiveRecords())
        if (TVEKIsPluginEnabled(held->owner)) gHooks->commandContinue(held->command);
}

TVEK_API void TVEKRegisterCommandHandler(TVEKCommandRef command, TVEKCommandCallback_f handler,
                                         int before, void* refcon) {
    TVEK_MAIN_THREAD_ONLY();
    // There would be nothing to call when the command runs.
    if (!handler) return;
    auto* record = new TVEKCommandCB_t{{gDispatchedPlugin}, handler, refcon};
    TVEKCommandHandlerList& handlers = HandlersFor(before)[command];
    if (before)
        handlers.Add(record);
    else
        handlers.AddAtBack(record);
}

TVEK_API void TVEKUnregisterCommandHandler(TVEKCommandRef command,
                                           TVEKCommandCallback_f handler, int before,
                                           void* refcon) {
    TVEK_MAIN_THREAD_ONLY();
    const int owner = gDispatchedPlugin;
    HandlersFor(before)[command].RemoveFirst([&](const TVEKCommandCB_t& registered) {
        return registered.callback == handler && registered.owner == owner &&
               registered.refcon == refcon;
    });
}

// Called around the host's own handling of a command: before != 0 ahead of
// it. 1: the command goes on; 0: a handler stopped it.
TVEK_API int TVEKCommandHook(void* command, int begin, int end, int before) {
    TVEK_MAIN_THREAD_ONLY(1);
    TVEKCommandHandlers& hooks = HandlersFor(before);
    const auto found = hooks.find(command);
    if (found == hooks.end()) return 1;
    const int phase = end ? TVEK_COMMAND_END : begin ? TVEK_COMMAND_BEGIN : TVEK_COMMAND_CONTINUE;
    for (TVEKCommandCB_t* handler : found->second.LiveRecords()) {
        int goOn = 1;
        TVEKDispatch(handler->owner, TVEK_CALL_COMMAND,
                     [&] { goOn = handler->callback(command, phase, handler->refcon); });
        if (goOn == 0) return 0;
    }
    return 1;
}

void TVEKCommandCleanupHook(int plugin) {
    // Out of the held list before the host is told: ending runs handlers,
    // which may begin and end commands, and what is being ended is no longer
    // held.
    for (TVEKHeldCommand* held : gCommands.held.LiveRecords()) {
        if (held->owner != plugin) continue;
        gCommands.held.Remove(held);
        gHooks->commandEnd(held->command);
    }
    for (TVEKCommandHandlers* hooks : {&gCommands.preHooks, &gCommands.postHooks})
        for (auto& [command, handlers] : *hooks) handlers.RemoveOwnedBy(plugin);
}

void TVEKCommandCountRegistrations(int plugin, int* counts) {
    for (TVEKCommandHandlers* hooks : {&gCommands.preHooks, &gCommands.postHooks})
        for (auto& [command, handlers] : *hooks)
            counts[TVEK_REG_COMMAND_HANDLER] += handlers.CountOwnedBy(plugin);
}
