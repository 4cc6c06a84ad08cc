// What running a command costs the library: the command hook over a
// command's handlers (all letting it go on), the hook for a command without
// handlers, and the per-frame repeat of held commands.

#include <TVEK/TVEKHost.h>
#include <TVEK/TVEKUtilities.h>

#include "TVEKStandInHost.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kHeldCommandsEvent = 9;
constexpr int kBefore = 1;

// The stand-in records every slot call; the slots that running a command
// reaches are replaced by ones that cost nothing.
void IgnoreCommand(void* command) { benchmark::DoNotOptimize(command); }

int Handler(TVEKCommandRef, TVEKCommandPhase, void* refcon) {
    ++*static_cast<int*>(refcon);
    return 1;
}

// The stand-in host on an empty simulator folder. The handlers are the
// host's own (plugin 0, always enabled), so every one of them runs.
struct BenchHost {
    BenchHost() {
        const auto folder = std::filesystem::temp_directory_path() / "tvek-bench-empty/";
        host.SetSystemPath(folder.string());
        host.Hooks().commandBegin = &IgnoreCommand;
        host.Hooks().commandContinue = &IgnoreCommand;
        host.Hooks().commandEnd = &IgnoreCommand;
        host.Initialize();
    }
    tvek_host::StandInHost host;
};

BenchHost& Host() {
    static BenchHost host;
    return host;
}

// A command of its own for each call: the stand-in gives one handle per name.
TVEKCommandRef NewCommand() {
    static int made = 0;
    Host();
    return TVEKCreateCommand(("tvek/bench/command" + std::to_string(++made)).c_str(), "");
}

// A new command with the given number of "before" handlers.
TVEKCommandRef CommandWithHandlers(int handlers, int* calls) {
    TVEKCommandRef command = NewCommand();
    for (int i = 0; i < handlers; ++i) TVEKRegisterCommandHandler(command, Handler, kBefore, calls);
    return command;
}

void BM_CommandHookBeforeHandlers(benchmark::State& state) {
    int calls = 0;
    TVEKCommandRef command = CommandWithHandlers(static_cast<int>(state.range(0)), &calls);
    for (auto _ : state) benchmark::DoNotOptimize(TVEKCommandHook(command, 0, 0, kBefore));
    // Handlers called per second.
    state.SetItemsProcessed(static_cast<std::int64_t>(calls));
}
BENCHMARK(BM_CommandHookBeforeHandlers)->Arg(1)->Arg(100);

// Among many commands that have handlers, one that has none.
void BM_CommandHookWithoutHandlers(benchmark::State& state) {
    int calls = 0;
    for (int i = 0; i < 1000; ++i) CommandWithHandlers(1, &calls);
    TVEKCommandRef command = NewCommand();
    for (auto _ : state) benchmark::DoNotOptimize(TVEKCommandHook(command, 0, 0, kBefore));
}
BENCHMARK(BM_CommandHookWithoutHandlers);

void BM_RepeatHeldCommands(benchmark::State& state) {
    std::vector<TVEKCommandRef> held;
    for (int i = 0; i < state.range(0); ++i) {
        held.push_back(NewCommand());
        TVEKCommandBegin(held.back());
    }
    for (auto _ : state) TVEKEventHook(kHeldCommandsEvent, 0, 0.0f);
    for (TVEKCommandRef command : held) TVEKCommandEnd(command);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RepeatHeldCommands)->Arg(1)->Arg(100);

}  // namespace

BENCHMARK_MAIN();
