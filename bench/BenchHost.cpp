#include "BenchHost.h"

#include <TVEK/TVEKPlugin.h>

#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

namespace tvek_bench {

namespace fs = std::filesystem;

namespace {

const tvek_host::StandInHost* gWatched = nullptr;
pid_t gScratchOwner = 0;

void RemoveScratch() {
    // Only the process that made it; workers leave with _exit anyway.
    if (getpid() != gScratchOwner) return;
    // With an error code, a failed removal is ignored instead of throwing out of an exit handler.
    std::error_code ignored;
    fs::remove_all(ScratchFolder(), ignored);
}

void CopyPlugin(const fs::path& to) {
    fs::create_directories(to.parent_path());
    // A copy, not a link: the dynamic loader tells libraries apart by file,
    // and each copy must be a plugin of its own.
    fs::copy_file(TVEK_BENCH_PLUGIN, to, fs::copy_options::overwrite_existing);
}

std::string PluginName(int index) {
    char name[32];
    // Zero padding keeps name order equal to number order up to index 999: bench_002 sorts before
    // bench_010, while a plain bench_10 would sort before bench_2.
    std::snprintf(name, sizeof name, "bench_%03d.tvk", index);
    return name;
}

// ---- Slots that answer at once and record nothing ----------------------------

void NoMouse(int* x, int* y, int) {
    if (x) *x = 0;
    if (y) *y = 0;
}
float Clock() { return kBenchNow; }
void IgnoreText(const char*) {}
// Menu handles are just increasing numbers, so each menu gets a distinct non-null value with
// nothing allocated behind it.
std::uintptr_t gLastMenu = 0x7E5B0000;
void* CreateMenu(void*, int, const char*) { return reinterpret_cast<void*>(++gLastMenu); }
// Shared by both append functions, so item numbers start at 1 and do not repeat between menus.
int gLastItem = 0;
int AppendMenuItem(void*, const char*) { return ++gLastItem; }
int AppendMenuItemWithCommand(void*, const char*, void*) { return ++gLastItem; }
void SetMenuItemName(void*, int, const char*) {}
void DestroyMenu(void*) {}
void RemoveMenuItem(void*, int) {}
void NoButtons(const int*, int, int) {}
void NoCommand(void*) {}

}  // namespace

void Fail(const char* format, ...) {
    std::fputs("bench: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    // abort skips the atexit handlers, so the scratch folder stays on disk after a failure.
    std::abort();
}

const std::string& ScratchFolder() {
    // Never destroyed: RemoveScratch runs after the program's statics have gone.
    static const std::string* folder = [] {
        auto* pattern = new std::string((fs::temp_directory_path() / "tvek-bench-XXXXXX").string());
        // mkdtemp overwrites the X characters in place, which is why it gets the string's own
        // buffer; afterwards the string holds the real path.
        if (!mkdtemp(pattern->data())) {
            std::perror("bench: mkdtemp");
            std::abort();
        }
        gScratchOwner = getpid();
        std::atexit(&RemoveScratch);
        return pattern;
    }();
    return *folder;
}

std::string SimulatorFolder(int plugins) {
    const fs::path sim = fs::path(ScratchFolder()) / ("sim-" + std::to_string(plugins));
    const fs::path folder = sim / "Resources" / "plugins";
    // The folder's existence is the whole test, so a later call with the same count reuses the
    // copies. A count of 3 gives sim-3 with bench_000.tvk to bench_002.tvk.
    if (!fs::exists(folder)) {
        fs::create_directories(folder);
        for (int i = 0; i < plugins; ++i) CopyPlugin(folder / PluginName(i));
    }
    return sim.string() + "/";
}

std::vector<std::string> PluginFiles(int plugins) {
    const std::string sim = SimulatorFolder(plugins);
    std::vector<std::string> files;
    for (int i = 0; i < plugins; ++i) files.push_back(sim + "Resources/plugins/" + PluginName(i));
    return files;
}

std::string AircraftWithOnePlugin() {
    const fs::path aircraft = fs::path(ScratchFolder()) / "aircraft";
    const fs::path plugin = aircraft / "plugins" / "BenchAcf" / "lin_x64" / "BenchAcf.tvk";
    if (!fs::exists(plugin)) CopyPlugin(plugin);
    // Only the path is composed here; no file is written at bench.acf.
    return (aircraft / "bench.acf").string();
}

BenchHost::BenchHost(int plugins) : folder_(SimulatorFolder(plugins)) {
    standIn_.SetSystemPath(folder_);
    standIn_.SetElapsedTime(kBenchNow);
    TVEKHostHooks& h = standIn_.Hooks();
    h.getMouseLocation = &NoMouse;
    h.getMouseLocationGlobal = &NoMouse;
    h.getElapsedTime = &Clock;
    h.debugString = &IgnoreText;
    h.showLoadingText = &IgnoreText;
    h.createMenu = &CreateMenu;
    h.appendMenuItem = &AppendMenuItem;
    h.appendMenuItemWithCommand = &AppendMenuItemWithCommand;
    h.setMenuItemName = &SetMenuItemName;
    h.destroyMenu = &DestroyMenu;
    h.removeMenuItem = &RemoveMenuItem;
    h.buttonAction = &NoButtons;
    h.commandBegin = &NoCommand;
    h.commandContinue = &NoCommand;
    h.commandEnd = &NoCommand;
    h.receiveMessage = nullptr;
    h.assertionHandler = nullptr;
    gWatched = &standIn_;
}

void BenchHost::Start() { standIn_.Initialize(); }

void BenchHost::SendRun(int plugin, BenchRun* run) {
    // The caller's BenchRun must stay alive during the call: RunAs keeps it on its stack and
    // checks right after the return that the code ran.
    TVEKSendMessageToPlugin(plugin, BENCH_MSG_RUN, run);
}

const tvek_host::StandInHost* WatchedStandIn() { return gWatched; }

}  // namespace tvek_bench
