// Commands: the host's command table (slot 99) and, in simulator mode, each
// phase run as a simulator does: the before handlers, the host's own action
// unless one of them stopped the command, then the after handlers.
#include "TVEKStandInSlots.h"

namespace tvek_host {

namespace {
constexpr int kPhaseBegin = 0, kPhaseContinue = 1, kPhaseEnd = 2;

constexpr const char* kBuiltInCommands[] = {
    StandInHost::kPauseCommand,
    StandInHost::kQuitCommand,
    StandInHost::kDefaultViewCommand,
};
}  // namespace

struct CommandSlots {
    static void* FindCommand(const char* name, const char* description, int create) {
        StandInHost* host = StandInHost::Current();
        if (!host) return nullptr;
        host->Record(TVEK_STANDIN_SLOT(findCommand), Join(name, description, create));
        std::intptr_t value;
        // A value supplied by ResultFor goes back as the handle as it stands. The command table is
        // not consulted, so CommandOf knows such a handle only if it matches a table entry.
        if (host->ResultFor(TVEK_STANDIN_SLOT(findCommand), value))
            return reinterpret_cast<void*>(value);
        return host->CommandHandle(name, create != 0);
    }

    // Slot and Phase are template arguments, not parameters, so that each instance is a plain
    // function taking one handle, as the hook fields need. These calls leave userHeld_ alone:
    // ContinueHeldCommands continues only what PressCommand started.
    template <int Slot, int Phase>
    static void Run(void* command) {
        StandInHost* host = StandInHost::Current();
        if (!host) return;
        host->Record(Slot, Join(command));
        if (!host->simulator_) return;
        host->RunCommandPhase(command, Phase);
    }
};

void FillCommandSlots(TVEKHostHooks& h) {
    h.findCommand = &CommandSlots::FindCommand;
    h.commandBegin = &CommandSlots::Run<TVEK_STANDIN_SLOT(commandBegin), kPhaseBegin>;
    h.commandContinue = &CommandSlots::Run<TVEK_STANDIN_SLOT(commandContinue), kPhaseContinue>;
    h.commandEnd = &CommandSlots::Run<TVEK_STANDIN_SLOT(commandEnd), kPhaseEnd>;
}

// One name keeps one handle, however often it is asked for. An unknown name with create false
// gives null in simulator mode, but a new handle otherwise.
void* StandInHost::CommandHandle(const char* name, bool create) {
    if (!name) return nullptr;
    if (const HostCommand* known = CommandNamed(name)) return known->handle;
    if (simulator_ && !create) return nullptr;
    void* handle = NewHandle();
    commandTable_.push_back({handle, name});
    return handle;
}

const HostCommand* StandInHost::CommandNamed(const std::string& name) const {
    for (const HostCommand& command : commandTable_)
        if (command.name == name) return &command;
    return nullptr;
}

const HostCommand* StandInHost::CommandOf(void* handle) const {
    for (const HostCommand& command : commandTable_)
        if (command.handle == handle) return &command;
    return nullptr;
}

// The built-in commands enter the table here, so a plugin can find them without asking to create
// them. A second call finds the names known and keeps their handles.
void StandInHost::BehaveAsSimulator() {
    simulator_ = true;
    for (const char* name : kBuiltInCommands) CommandHandle(name, true);
}

// For the continue phase both begin and end are 0. A zero result from the before handlers skips
// the host's action and the after handlers, yet the observer still hears of the phase, with ran
// false.
void StandInHost::RunCommandPhase(void* command, int phase) {
    const int begin = phase == kPhaseBegin, end = phase == kPhaseEnd;
    const bool ran = TVEKCommandHook(command, begin, end, 1) != 0;
    // Looked up after the before handlers: one of them may have made commands.
    const HostCommand* known = CommandOf(command);
    if (ran && known) HostCommandAction(*known, phase);
    if (known && commandObserver_) commandObserver_(*known, phase, ran);
    if (ran) TVEKCommandHook(command, begin, end, 0);
}

// What the simulator itself does for its own commands; nothing for the others.
void StandInHost::HostCommandAction(const HostCommand& command, int phase) {
    // Acting at begin only makes a held command count once: a press, three continues and a release
    // flip the pause a single time.
    if (phase != kPhaseBegin) return;
    if (command.name == kPauseCommand) sim_.paused = !sim_.paused;
    if (command.name == kQuitCommand) quitRequested_ = true;
    if (command.name == kDefaultViewCommand) camera_ = {};
}

bool StandInHost::PressCommand(void* command) {
    if (!CommandOf(command)) return false;
    // Marked as held before the begin phase, so that a handler releasing the command at once finds
    // it to erase. A second press adds no second entry but runs the begin phase again.
    if (std::find(userHeld_.begin(), userHeld_.end(), command) == userHeld_.end())
        userHeld_.push_back(command);
    RunCommandPhase(command, kPhaseBegin);
    return true;
}

bool StandInHost::ReleaseCommand(void* command) {
    if (!CommandOf(command)) return false;
    // Erased before the end phase, so an end handler already sees the command as no longer held.
    std::erase(userHeld_, command);
    RunCommandPhase(command, kPhaseEnd);
    return true;
}

void StandInHost::ContinueHeldCommands() {
    const std::vector<void*> held = userHeld_;  // a handler may release one
    for (void* command : held) RunCommandPhase(command, kPhaseContinue);
}

}  // namespace tvek_host
