// Helpers shared by the tests: temporary simulator folders, fixture plugins,
// the library started on them, running test code as a plugin, and reading
// the host log.
#pragma once

#include "TVEKStandInHost.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tvek_test {

// Path of a built fixture plugin, <fixture dir>/<name>.tvk.
std::string FixturePath(const std::string& name);

// A temporary simulator folder holding Resources/plugins; removed at the end.
class TempSim {
public:
    TempSim();
    ~TempSim();
    TempSim(const TempSim&) = delete;
    TempSim& operator=(const TempSim&) = delete;

    const std::string& Root() const { return root_; }  // ends with '/'
    std::string PluginsDir() const { return root_ + "Resources/plugins"; }
    // Creates the folders of a path relative to the root.
    void MakeDir(const std::string& relative) const;
    // Copies the fixture <name>.tvk to a path relative to the root.
    void AddFixture(const std::string& name, const std::string& relative) const;
    void WriteFile(const std::string& relative, const std::string& contents) const;
    // Creates a symbolic link at a path relative to the root.
    void AddSymlink(const std::string& relative, const std::string& target) const;
    // Removes a file or a folder tree relative to the root.
    void Remove(const std::string& relative) const;

private:
    std::string root_;
};

// Fails the test, when it goes, if any of the library's consistency checks
// fired (the host's assertion handler, slot 98) since Install, unless told
// that the test makes one fail on purpose. The host's own handler still
// hears of each.
class FailedChecksGuard {
public:
    FailedChecksGuard() = default;
    FailedChecksGuard(const FailedChecksGuard&) = delete;
    FailedChecksGuard& operator=(const FailedChecksGuard&) = delete;
    ~FailedChecksGuard();
    void Install(tvek_host::StandInHost& host);
    // A test that makes a check fail on purpose, and looks at it itself,
    // sets this to false.
    bool expectNone = true;

private:
    size_t mark_ = 0;
};

// A temporary simulator folder and the stand-in host pointed at it. Declared
// in this order so that the host shuts the library down before the folder
// goes, and before the guard looks at what the checks said, shutdown
// included.
struct SimHost {
    TempSim sim;
    FailedChecksGuard checks;
    tvek_host::StandInHost host;
    SimHost() {
        host.SetSystemPath(sim.Root());
        checks.Install(host);
    }
    // The main plugins folder, without a trailing separator.
    std::string Plugins() const { return sim.PluginsDir(); }
    // Full path of a place relative to the main plugins folder.
    std::string PathOf(const std::string& relative) const { return Plugins() + "/" + relative; }
    // Copies a fixture to a place relative to the main plugins folder.
    void AddPlugin(const std::string& fixture, const std::string& relative) const {
        sim.AddFixture(fixture, "Resources/plugins/" + relative);
    }
    // The aircraft Aircraft/C1/c1.acf: a folder plugin of it, and making it
    // the user's aircraft.
    void AddAircraftPlugin(const std::string& fixture, const std::string& name) const {
        sim.AddFixture(fixture, "Aircraft/C1/plugins/" + name + "/lin_x64/" + name + ".tvk");
    }
    std::string UserAircraftFile() const { return sim.Root() + "Aircraft/C1/c1.acf"; }
    void SelectUserAircraft() { host.SetUserAircraft(UserAircraftFile(), "c1.acf"); }
    // The fixture plugins' log lines ("fx ...") written since the mark.
    std::vector<std::string> FixtureLinesSince(size_t mark) const;
};

// The library started on a simulator folder: Install() fills the folder and
// sets up the host, SetUp() initializes the library, TearDown() shuts it
// down, and the host's guard fails the test if any of the library's
// consistency checks fired. A fixture with steps of its own after start-up
// begins its SetUp with ASSERT_NO_FATAL_FAILURE(LibraryTest::SetUp()).
class LibraryTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Two plain plugins, a.tvk (id 1) and b.tvk (id 2), unless overridden.
    virtual void Install();

    // A test that makes a check fail on purpose, and looks at it itself,
    // sets this to false.
    bool expectNoFailedChecks_ = true;

private:
    // The host goes at TearDown, before the derived fixture's members: what
    // the plugins may still call while they are shut down outlives it.
    std::unique_ptr<SimHost> owned_ = std::make_unique<SimHost>();

protected:
    SimHost& env_ = *owned_;
};

// The library started on a folder without plugins; the host's record of
// calls begins after start-up.
class NoPluginsTest : public LibraryTest {
protected:
    void Install() override {}
    void SetUp() override;
};

// a.tvk (1), plain, and b.tvk (2), whose error callback writes what it is
// told to the log as "fx b.tvk: error..."; the host's record of calls
// begins after start-up.
class ErrorCallbackTest : public LibraryTest {
protected:
    void Install() override;
    void SetUp() override;
    // What b.tvk's error callback was told since start-up, as its log lines.
    std::vector<std::string> Errors() const;

private:
    size_t mark_ = 0;
};

// The loader's log lines, as the library writes them.
namespace logtext {
std::string Fetching(const std::string& folder);
std::string Loaded(const std::string& path, const std::string& signature);
std::string FailedMissing(const std::string& path);
std::string FailedNoStart(const std::string& path);
std::string FailedRefused(const std::string& path);
std::string Duplicate(const std::string& path, const std::string& signature);
std::string DlError(const std::string& text);
}  // namespace logtext

// Runs code as a fixture plugin: sends it the fixture's run message, so the
// code runs inside the plugin's TvekPluginReceiveMessage with the plugin
// current. ran is false when the library did not deliver the message.
struct RunResult {
    bool ran = false;
    int sender = -99;  // the sender the plugin was told
    int self = -99;    // TVEKGetMyID() inside the plugin
};
RunResult RunAs(int plugin, const std::function<void()>& code);

// The four texts of TVEKGetPluginInfo.
struct PluginInfo {
    std::string name, path, signature, description;
};
PluginInfo InfoOf(int plugin);

// The log split into lines, each without its '\n'; a last piece without a
// line end is a line too. An empty line stays an empty element.
std::vector<std::string> Lines(const std::string& log);
// Only the lines that begin with prefix.
std::vector<std::string> LinesStartingWith(const std::string& log, const std::string& prefix);

// A program run to its end, as a plugin author runs it from a shell: its
// exit status (-1 when it did not exit) and what it wrote to standard output
// and standard error, interleaved.
struct ProgramRun {
    int status = -1;
    std::string output;
    bool Has(const std::string& text) const { return output.find(text) != std::string::npos; }
};
ProgramRun RunProgram(const std::string& commandLine);
// A whole file; empty when it cannot be read.
std::string ReadFile(const std::string& path);

// What dlerror says when the library at path lacks symbol, and when path
// cannot be opened as a library: the texts that the loader's "dlerror:"
// lines carry.
std::string DlErrorOfMissingSymbol(const std::string& path, const char* symbol);
std::string DlErrorOfOpen(const std::string& path);

}  // namespace tvek_test
