// A simulator session in the stand-in host, as the host tools run it: the
// library started on a folder, frames run as a simulator runs them (events,
// camera, the other aircraft, the user interface map, the steps of the
// frame, drawing), script steps carried out, and the ledger of what became
// of each plugin. tvek-host and tvek-validate drive it; what they make of
// the run (summary, report, checks) is theirs.
#pragma once

#include "TVEKStandInHost.h"
#include "TvekHostLedger.h"
#include "TvekHostReport.h"
#include "TvekHostScript.h"
#include "TvekHostWindows.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tvek_tool {

constexpr float kFrameSeconds = 0.05f;

// The frame being run: 0 during start-up, one past the last during the
// shutdown. A plain volatile, so that a signal handler may read it.
const volatile int* CurrentFrame();

struct SessionOptions {
    std::string folder;                    // absolute, ends with '/'
    std::map<int, std::string> snapshots;  // frame: file
};

class Session {
public:
    Session(tvek_host::StandInHost& host, SessionOptions options);
    // Shuts the library down if Stop did not: the host's observers lead here.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The simulator's datarefs, then the library, then the map.
    void Start();
    // One frame, with the steps given (those of other frames are skipped).
    // Each failed step is printed and returned.
    struct StepFailure {
        const Step* step;
        std::string why;
    };
    std::vector<StepFailure> Frame(int frame, const std::vector<Step>& steps);
    // Notes which plugins are enabled and keeps the windows and menus as they
    // are, then shuts the library down.
    void Stop();

    Ledger& ledger() { return ledger_; }
    const Ledger& ledger() const { return ledger_; }
    RunFacts& facts() { return facts_; }
    const RunFacts& facts() const { return facts_; }
    const std::vector<Window>& WindowsAtEnd() const { return windows_; }
    const std::vector<tvek_host::HostMenu>& MenusAtEnd() const { return menus_; }
    // A quit step ran, or the quit command.
    bool QuitRequested() const { return quit_ || host_.QuitRequested(); }
    // By signature, then by name, then by file (whole path or its end); -1: none.
    int FindPlugin(const std::string& text) const;

private:
    using StepResult = std::optional<std::string>;  // a failure, or nothing
    StepResult RunStep(const Step& step);
    StepResult Mouse(const Step& step);
    StepResult Key(const Step& step);
    StepResult Command(const Step& step);
    StepResult Menu(const Step& step);
    StepResult SetDataRef(const Step& step);
    StepResult ExpectDataRef(const Step& step);
    StepResult Aircraft(const Step& step);
    StepResult Scenery(const Step& step);
    StepResult Switch(const Step& step);
    void Say(const Step& step, const std::string& what) const;
    std::string InFolder(const std::string& path) const;
    void DrawFrame(int frame);
    void AskAboutPlanes(int frame);
    void DrawMapLayers();
    // After anything that may have loaded plugins.
    void Noted();

    tvek_host::StandInHost& host_;
    SessionOptions options_;
    Ledger ledger_;
    RunFacts facts_;
    bool quit_ = false;
    bool running_ = false;
    std::vector<std::string> lastDrawn_;
    std::vector<void*> preparedLayers_;
    int planesHandled_ = -1;
    std::vector<std::string> planeModels_;
    std::vector<Window> windows_;
    std::vector<tvek_host::HostMenu> menus_;
};

}  // namespace tvek_tool
