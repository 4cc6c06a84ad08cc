// tvek-validate as a plugin author runs it: on fixture plugins that each
// misbehave in one way, which must pass the checks below the one that names
// the fault and fail that one with its one line; on plugins of an aircraft
// and of a scenery package; with a seed that reproduces a failure; with its
// report, trace, filter and in-process run; and on bad command lines.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

namespace {

using tvek_test::ProgramRun;
using tvek_test::TempSim;

#ifdef TVEK_SANITIZED
// Every check of the sanitizer build runs under AddressSanitizer, whose
// allocator comes before the allocation watch.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Few frames and cycles: each fixture's fault shows in the first frames.
ProgramRun Validate(const std::string& arguments) {
    return tvek_test::RunProgram(std::string(TVEK_VALIDATE_PATH) + " " + arguments +
                                 " --frames 20 --cycles 10");
}

// The failure lines of a run.
std::vector<std::string> FailLines(const ProgramRun& run) {
    return tvek_test::LinesStartingWith(run.output, "tvek-validate: FAIL ");
}

struct FaultCase {
    const char* fixture;
    int level;          // the strictness that catches it
    const char* check;  // the check that names it
    // The line after "tvek-validate: FAIL CHECK: FIXTURE (fx.vf.FIXTURE): ",
    // as a regular expression; the frame and the seed follow.
    const char* reason;
};
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.fixture; }

const FaultCase kFaults[] = {
    {"vf_leak_flight_loop", 3, "leftovers", "left for the library's cleanup at its unload: flight loop \\(1\\), in its stop entry point"},
    {"vf_leak_draw_callback", 3, "leftovers", "left for the library's cleanup at its unload: draw callback \\(1\\), in its stop entry point"},
    {"vf_leak_key_sniffer", 3, "leftovers", "left for the library's cleanup at its unload: key sniffer \\(1\\), in its stop entry point"},
    {"vf_leak_hot_key", 3, "leftovers", "left for the library's cleanup at its unload: hot key \\(1\\), in its stop entry point"},
    {"vf_leak_window", 3, "leftovers", "left for the library's cleanup at its unload: window \\(1\\), in its stop entry point"},
    {"vf_leak_command_handler", 3, "leftovers", "left for the library's cleanup at its unload: command handler \\(1\\), in its stop entry point"},
    {"vf_leak_menu", 3, "leftovers", "left for the library's cleanup at its unload: menu \\(1\\), in its stop entry point"},
    {"vf_leak_map_layer", 3, "leftovers", "left for the library's cleanup at its unload: map layer \\(1\\), in its stop entry point"},
    {"vf_leak_dataref", 3, "leftovers", "left for the library's cleanup at its unload: dataref \\(1\\), in its stop entry point"},
    {"vf_leak_shared_data", 3, "leftovers", "left for the library's cleanup at its unload: shared data subscription \\(1\\), in its stop entry point"},
    {"vf_leak_probe", 3, "leftovers", "left for the library's cleanup at its unload: probe \\(1\\), in its stop entry point"},
    {"vf_leak_object", 3, "leftovers", "left for the library's cleanup at its unload: object \\(1\\), in its stop entry point"},
    {"vf_leak_instance", 3, "leftovers", "left for the library's cleanup at its unload: instance \\(1\\), in its stop entry point"},
    {"vf_leak_planes", 3, "leftovers", "left for the library's cleanup at its unload: other aircraft \\(1\\), in its stop entry point"},
    {"vf_leak_camera", 3, "leftovers", "left for the library's cleanup at its unload: camera \\(1\\), in its stop entry point"},
    {"vf_window_crash", 2, "input", "crashed: signal 11 \\(SEGV\\), during a window callback"},
    {"vf_misuse", 3, "misuse", "error: \"Illegal struct size for TVEKCreateFlightLoop\", in its enable entry point"},
    {"vf_other_thread", 3, "misuse", "called TVEKCountPlugins from another thread, in its enable entry point"},
    {"vf_no_reload", 3, "cycles", "did not come back after a reload: refused to start: TvekPluginStart returned 0, in its start entry point"},
    {"vf_message_throw", 4, "messages", "crashed: uncaught exception \"no messages, please\", during a message"},
    {"vf_alloc_loop", 4, "allocations", "allocated 48 bytes, during a flight loop"},
    {"vf_alloc_draw", 4, "allocations", "allocated 48 bytes, during a draw callback"},
    // A busy machine can only make the watch see less of it.
    {"vf_slow_loop", 5, "timing", "took [0-9]+\\.[0-9] ms, over the budget of 1 ms, during a flight loop"},
    {"vf_wears_out", 5, "load-cycles", "did not come back in load cycle 8: refused to start: TvekPluginStart returned 0, in its start entry point"},
    {"vf_overread", 5, "asan", "AddressSanitizer: heap-buffer-overflow \\(in [_a-z]*memcpy\\), during a flight loop"},
};

class ValidateFaults : public testing::TestWithParam<FaultCase> {};

// Alone in its folder below level 4 and beside the examples from there on,
// each fixture passes every check below the level of its fault, and at that
// level fails the check that names it, in one line that ends with the seed.
TEST_P(ValidateFaults, AreCaughtAtTheLevelThatNamesThem) {
    const FaultCase& c = GetParam();
    const std::string plugin = tvek_test::FixturePath(c.fixture);
    const bool watchable = !(kSanitized && std::string(c.check) == "allocations");
    // Under the sanitizer build every check runs under AddressSanitizer.
    const bool belowPasses = !(kSanitized && std::string(c.check) == "asan");
    if (c.level > 1 && belowPasses) {
        const ProgramRun below = Validate(plugin + " --seed 42 --strictness " + std::to_string(c.level - 1));
        EXPECT_EQ(below.status, 0) << below.output;
        EXPECT_TRUE(FailLines(below).empty()) << below.output;
    }
    const ProgramRun run = Validate(plugin + " --seed 42 --strictness " + std::to_string(c.level));
    if (!watchable) {
        EXPECT_TRUE(run.Has("tvek-validate: allocations (level 4): skipped: the allocator cannot be watched"))
            << run.output;
        return;
    }
    EXPECT_EQ(run.status, 1) << run.output;
    const std::regex line("tvek-validate: FAIL " + std::string(c.check) + ": " + c.fixture + " \\(fx\\.vf\\." +
                          c.fixture + "\\): " + c.reason + ", frame [0-9]+; seed 42");
    bool found = false;
    for (const std::string& text : FailLines(run)) found = found || std::regex_match(text, line);
    EXPECT_TRUE(found) << "no line like\n" << c.reason << "\nin\n" << run.output;
    EXPECT_TRUE(run.Has(std::string("tvek-validate: ") + c.check + " (level " + std::to_string(c.level) +
                        "): failed"))
        << run.output;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ValidateFaults, testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.fixture); });

TEST(TvekValidateTool, AWellBehavedPluginPassesEveryLevel) {
    const ProgramRun run = Validate(tvek_test::FixturePath("vf_good") + " --seed 3");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(FailLines(run).empty()) << run.output;
    for (const char* check : {"lifecycle (level 1): passed", "input (level 2): passed",
                              "leftovers (level 3): passed", "messages (level 4): passed",
                              "timing (level 5): passed", "load-cycles (level 5): passed",
                              "aircraft (level 4): skipped: not an aircraft plugin"})
        EXPECT_TRUE(run.Has(std::string("tvek-validate: ") + check)) << check << "\n" << run.output;
}

// A seed chosen by the validator is printed with the failure; given back,
// it brings the same input and the same failure, frame and all.
TEST(TvekValidateTool, TheSeedOfAFailureReproducesIt) {
    const std::string plugin = tvek_test::FixturePath("vf_window_crash");
    const ProgramRun first = Validate(plugin + " --filter input");
    const std::vector<std::string> lines = FailLines(first);
    ASSERT_EQ(lines.size(), 1u) << first.output;
    std::smatch seed;
    ASSERT_TRUE(std::regex_search(lines[0], seed, std::regex("; seed ([0-9]+)$"))) << lines[0];
    const ProgramRun again = Validate(plugin + " --filter input --seed " + seed[1].str());
    EXPECT_EQ(FailLines(again), lines) << again.output;
}

// Where the plugin sits says what kind it is: a folder plugin beside an
// .acf is loaded with its aircraft, one in a scenery package with the
// package; the checks of that kind run, the others do not apply.
TEST(TvekValidateTool, AircraftAndSceneryPluginsAreLoadedWhereTheyBelong) {
    struct {
        const char* fixture;
        const char* folder;  // the folder plugin's, in the scratch folder
        const char* runs;
        const char* skipped;
        const char* failure;  // null: passes
    } cases[] = {
        {"vf_good", "Aircraft/Cub/plugins/Good", "aircraft (level 4): passed",
         "scenery (level 4): skipped: not a scenery plugin", nullptr},
        {"vf_good", "Custom Scenery/Town/plugins/Good", "scenery (level 4): passed",
         "aircraft (level 4): skipped: not an aircraft plugin", nullptr},
        {"vf_no_reload", "Aircraft/Cub/plugins/Once", "aircraft (level 4): failed", nullptr,
         "tvek-validate: FAIL aircraft: vf_no_reload (fx.vf.vf_no_reload): did not come back with "
         "its aircraft: refused to start: TvekPluginStart returned 0, in its start entry point"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        TempSim scratch;
        const std::string folder = c.folder;
        const std::string name = folder.substr(folder.rfind('/') + 1);
        scratch.AddFixture(c.fixture, folder + "/lin_x64/" + name + ".tvk");
        scratch.WriteFile("Aircraft/Cub/cub.acf", "");
        const ProgramRun run = Validate("\"" + scratch.Root() + folder + "\" --seed 5 --strictness 4");
        EXPECT_TRUE(run.Has(std::string("tvek-validate: ") + c.runs)) << run.output;
        if (c.skipped) EXPECT_TRUE(run.Has(std::string("tvek-validate: ") + c.skipped)) << run.output;
        if (c.failure) EXPECT_TRUE(run.Has(c.failure)) << run.output;
        if (!c.failure) EXPECT_EQ(run.status, 0) << run.output;
    }
}

TEST(TvekValidateTool, TheReportHasEveryCheckAndEachFailureLine) {
    TempSim out;
    const std::string report = out.Root() + "report.json";
    const ProgramRun run =
        Validate(tvek_test::FixturePath("vf_leak_window") + " --seed 8 --strictness 3 --report " + report);
    ASSERT_EQ(run.status, 1) << run.output;
    const std::string json = tvek_test::ReadFile(report);
    for (const std::string text : {
             std::string("\"plugin\": \"") + tvek_test::FixturePath("vf_leak_window") + "\", \"kind\": \"main\"",
             std::string("\"strictness\": 3, \"seed\": 8, \"frames\": 20, \"cycles\": 10, \"status\": 1"),
             std::string("{\"name\": \"lifecycle\", \"level\": 1, \"result\": \"passed\""),
             std::string("{\"name\": \"leftovers\", \"level\": 3, \"result\": \"failed\""),
             std::string("{\"plugin\": \"vf_leak_window (fx.vf.vf_leak_window)\", \"reason\": \"left for the "
                         "library's cleanup at its unload: window (1)\", \"kind\": \"stop\", \"frame\": "),
             FailLines(run).at(0),
         })
        EXPECT_NE(json.find(text), std::string::npos) << "no\n" << text << "\nin\n" << json;
}

// The trace nests the plugin's calls under the callback they were made in,
// and those under the host's call that led there, between the frames and
// the steps of the check.
TEST(TvekValidateTool, TheTraceNestsTheCallsAsTheyHappen) {
    TempSim out;
    const std::string trace = out.Root() + "trace.txt";
    const ProgramRun run = Validate(tvek_test::FixturePath("vf_window_crash") +
                                    " --seed 4 --filter lifecycle,input --trace " + trace);
    ASSERT_EQ(run.status, 1) << run.output;
    const std::string text = tvek_test::ReadFile(trace);
    for (const char* expected : {
             "== check lifecycle, seed 4\nhost: TVEKInitializePlugins\n  [plugin 1] enable\n"
             "    TVEKRegisterFlightLoopCallback\n    TVEKCreateWindow\nhost: TVEKMapCreated\n"
             "plugins: 0 Velkor (), 1 vf_window_crash (fx.vf.vf_window_crash)\nframe 1\n",
             "host: TVEKDisablePlugin\n  [plugin 1] disable\n    TVEKUnregisterFlightLoopCallback\n"
             "    TVEKDestroyWindow\n",
             "== check input, seed 4\n",
             "\nstep: click ",
         })
        EXPECT_NE(text.find(expected), std::string::npos) << "no\n" << expected << "\nin\n" << text;
}

// In the validator's own process the checks run one after the other, their
// host's lines shown as they come; a crash ends the run with its line.
TEST(TvekValidateTool, InProcessChecksRunHereAndACrashEndsTheRun) {
    const ProgramRun misuse =
        Validate(tvek_test::FixturePath("vf_misuse") + " --seed 6 --strictness 3 --in-process");
    EXPECT_EQ(misuse.status, 1) << misuse.output;
    EXPECT_TRUE(misuse.Has("Loaded: ")) << misuse.output;
    EXPECT_TRUE(misuse.Has("tvek-validate: FAIL misuse: vf_misuse (fx.vf.vf_misuse): error: \"Illegal "
                           "struct size for TVEKCreateFlightLoop\", in its enable entry point, frame 0; seed 6"))
        << misuse.output;
    EXPECT_TRUE(misuse.Has("tvek-validate: 4 passed, 1 failed, 0 skipped; exit status 1")) << misuse.output;

    const ProgramRun crash =
        Validate(tvek_test::FixturePath("vf_window_crash") + " --seed 6 --strictness 3 --in-process");
    EXPECT_EQ(crash.status, 1) << crash.output;
    const std::vector<std::string> lines = FailLines(crash);
    ASSERT_EQ(lines.size(), 1u) << crash.output;
    EXPECT_TRUE(lines[0].starts_with("tvek-validate: FAIL input: vf_window_crash (fx.vf.vf_window_crash): "
                                     "crashed: signal 11 (SEGV), during a window callback, frame "))
        << lines[0];
    EXPECT_FALSE(crash.Has("tvek-validate: cycles")) << "nothing after the crash";
}

// A check that does not end in its time counts as hung, with the call it hung
// in; the next check still runs.
TEST(TvekValidateTool, ACheckThatHangsFailsWithTheCallItHungIn) {
    const ProgramRun run =
        Validate(tvek_test::FixturePath("vf_hang") + " --seed 2 --filter lifecycle,input --timeout 1");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_TRUE(run.Has("tvek-validate: FAIL lifecycle: vf_hang (fx.vf.vf_hang): did not finish within 1 s, "
                        "during a flight loop, frame 1; seed 2"))
        << run.output;
    EXPECT_TRUE(run.Has("tvek-validate: FAIL input: vf_hang")) << run.output;
}

TEST(TvekValidateTool, ListShowsEachCheckWithTheLevelThatAddsIt) {
    const ProgramRun run = tvek_test::RunProgram(std::string(TVEK_VALIDATE_PATH) + " --list");
    EXPECT_EQ(run.status, 0);
    const std::regex row("  ([a-z-]+) +level ([1-5])  .*");
    std::vector<std::string> names;
    int lastLevel = 0;
    for (const std::string& line : tvek_test::Lines(run.output)) {
        std::smatch m;
        if (!std::regex_match(line, m, row)) continue;
        names.push_back(m[1]);
        EXPECT_GE(std::stoi(m[2]), lastLevel) << "by level: " << line;
        lastLevel = std::stoi(m[2]);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"lifecycle", "input", "cycles", "leftovers", "misuse",
                                               "messages", "aircraft", "scenery", "allocations",
                                               "timing", "load-cycles", "asan"}))
        << run.output;
}

TEST(TvekValidateTool, BadCommandLinesSayWhatWasWrong) {
    TempSim scratch;
    scratch.WriteFile("notes.txt", "not a plugin\n");
    scratch.MakeDir("Empty");
    const std::string good = tvek_test::FixturePath("vf_good");
    const struct {
        std::string arguments;
        const char* message;
    } cases[] = {
        {"", "tvek-validate: no plugin given"},
        {good + " --strictness 6", "tvek-validate: --strictness needs a level from 1 to 5"},
        {good + " --seed many", "tvek-validate: --seed needs a number from 0 to 2147483647"},
        {good + " --filter lifecycle,bogus", "tvek-validate: no check bogus (--list shows them)"},
        {good + " --fast", "tvek-validate: no option --fast"},
        {good + " --report", "tvek-validate: --report needs a file"},
        {good + " " + good, "tvek-validate: too many arguments: "},
        {scratch.Root() + "notes.txt", "is not a plugin: its name must end with .tvk"},
        {scratch.Root() + "Empty", "is not a folder plugin: it has no lin_x64/Empty.tvk"},
        {scratch.Root() + "nothing.tvk", "is neither a plugin file nor a folder plugin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ProgramRun run = tvek_test::RunProgram(std::string(TVEK_VALIDATE_PATH) + " " + c.arguments);
        EXPECT_EQ(run.status, 2) << run.output;
        EXPECT_TRUE(run.Has(c.message)) << run.output;
        EXPECT_TRUE(run.Has("usage: tvek-validate")) << run.output;
    }
}

}  // namespace
