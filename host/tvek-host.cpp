// tvek-host: runs the library on a simulator folder with the stand-in host.
// It loads and enables the plugins of <folder>/Resources/plugins, runs a few
// frames, shuts down, and prints the host's log as it is written.
#include "TVEKStandInHost.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr int kDefaultFrames = 3;
constexpr float kFrameSeconds = 0.05f;
constexpr int kExitBadUsage = 2;
constexpr int kExitAssertions = 1;

int Usage() {
    std::fprintf(stderr, "usage: tvek-host <simulator folder> [frames]\n");
    return kExitBadUsage;
}

// A count of frames, or -1 when the text is not one.
int ParseFrames(const char* text) {
    char* end = nullptr;
    long frames = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || frames < 0 || frames > 1000000) return -1;
    return static_cast<int>(frames);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) return Usage();
    std::string folder = argv[1];
    int frames = argc == 3 ? ParseFrames(argv[2]) : kDefaultFrames;
    if (frames < 0) return Usage();
    if (!std::filesystem::is_directory(folder)) {
        std::fprintf(stderr, "tvek-host: %s is not a folder\n", folder.c_str());
        return kExitBadUsage;
    }
    // The simulator hands over an absolute path ending with a separator.
    folder = std::filesystem::absolute(folder).lexically_normal().string();
    if (folder.back() != '/') folder += '/';

    tvek_host::StandInHost host;
    host.SetSystemPath(folder);
    host.EchoLogTo(stdout);
    // The library's consistency checks report through the assertion slot.
    int assertions = 0;
    host.OnCall([&assertions](const tvek_host::SlotCall& call) {
        if (call.slot != TVEK_STANDIN_SLOT(assertionHandler)) return;
        ++assertions;
        std::fprintf(stderr, "tvek-host: failed check: %s\n", call.args.c_str());
    });

    // The simulator publishes its own datarefs before it starts the library.
    host.PublishHostDataRefs();
    host.Initialize();
    std::printf("tvek-host: sim/version/tvek_build_string = \"%s\"\n",
                host.BuildString().c_str());
    host.RunFrames(frames, kFrameSeconds);
    host.Shutdown();
    return assertions ? kExitAssertions : EXIT_SUCCESS;
}
