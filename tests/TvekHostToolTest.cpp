// tvek-host as a plugin author runs it: on the examples with a script of
// every kind of step, on plugins that misbehave, on bad command lines and
// scripts. What counts is what the author sees: the exit status and the
// one line that says why.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using tvek_test::TempSim;

using Outcome = tvek_test::ProgramRun;
using tvek_test::ReadFile;

Outcome RunHost(const std::string& arguments) {
    return tvek_test::RunProgram(std::string(TVEK_HOST_PATH) + " " + arguments);
}

// text with every mark replaced by what it stands for.
std::string Expand(std::string text, char mark, const std::string& meaning) {
    for (size_t at = 0; (at = text.find(mark, at)) != std::string::npos; at += meaning.size())
        text.replace(at, 1, meaning);
    return text;
}

std::string LastLine(const std::string& output) {
    const std::vector<std::string> lines = tvek_test::Lines(output);
    for (size_t i = lines.size(); i-- > 0;)
        if (!lines[i].empty()) return lines[i];
    return {};
}

struct VerdictCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> plugins;  // fixture, file in plugins/
    const char* script;   // null: none
    int status;
    const char* line;     // "@" stands for the plugins folder, "$" for the script's path
};

// Each misbehaving plugin, alone in a simulator folder, gives its exit
// status and names itself and what went wrong in one line.
TEST(TvekHostTool, EachKindOfMisbehaviourGivesItsStatusAndReason) {
    const VerdictCase cases[] = {
        {"well-behaved", {{"mb_good", "good.tvk"}}, nullptr, 0, "tvek-host: exit status 0"},
        {"not a library", {{"mb_notalibrary", "bad.tvk"}}, nullptr, 1,
         "tvek-host:   failed: @/bad.tvk: not a loadable library"},
        {"refuses to start", {{"mb_refuse", "refuse.tvk"}}, nullptr, 1,
         "tvek-host:   refused: @/refuse.tvk: refused to start: TvekPluginStart returned 0"},
        {"duplicate", {{"mb_good", "a.tvk"}, {"mb_good", "b.tvk"}}, nullptr, 1,
         "tvek-host:   refused: @/b.tvk: refused as a duplicate: another loaded plugin has the "
         "signature \"fx.mb.mb_good\""},
        {"does not enable", {{"noenable", "noenable.tvk"}}, nullptr, 1,
         "@/noenable.tvk: did not enable: TvekPluginEnable returned 0, disabled at the end"},
        {"segfault in a flight loop", {{"mb_segfault", "crash.tvk"}}, nullptr, 3,
         "tvek-host: crashed: signal 11 (SEGV) in plugin 1 \"mb_segfault\" (fx.mb.mb_segfault, "
         "@/crash.tvk), during a flight loop, frame 1"},
        {"throws from a draw callback", {{"mb_throw", "throw.tvk"}}, nullptr, 3,
         "tvek-host: crashed: uncaught exception \"the draw callback gave up\" in plugin 1 "
         "\"mb_throw\" (fx.mb.mb_throw, @/throw.tvk), during a draw callback, frame 1"},
        {"segfault in a window callback", {{"vf_window_crash", "crash.tvk"}}, "at 2 click 150 200\n", 3,
         "tvek-host: crashed: signal 11 (SEGV) in plugin 1 \"vf_window_crash\" (fx.vf.vf_window_crash, "
         "@/crash.tvk), during a window callback, frame 2"},
        {"failed expectation", {{"mb_good", "good.tvk"}}, "\n\nat 2 expect sim/time/paused == 1\n", 1,
         "tvek-host: $:3: expect sim/time/paused == 1: failed: expected sim/time/paused == "
         "1, is 0"},
    };
    for (const VerdictCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempSim sim;
        for (const auto& [fixture, file] : c.plugins)
            sim.AddFixture(fixture, std::string("Resources/plugins/") + file);
        std::string arguments = sim.Root();
        if (c.script) {
            sim.WriteFile("script", c.script);
            arguments += " --script " + sim.Root() + "script";
        }
        const Outcome outcome = RunHost(arguments);
        EXPECT_EQ(outcome.status, c.status) << outcome.output;
        const std::string line = Expand(Expand(c.line, '@', sim.PluginsDir()), '$', sim.Root() + "script");
        EXPECT_TRUE(outcome.Has(line)) << "no line\n" << line << "\nin\n" << outcome.output;
    }
}

struct UsageCase {
    const char* name;
    const char* script;     // written to a file and given with --script; null: none
    const char* arguments;  // after the folder
    const char* message;    // "@" stands for the script's path
};

// A bad command line or script says what was wrong, and where, and stops
// with status 2 before any plugin runs.
TEST(TvekHostTool, BadCommandLinesAndScriptsSayWhatWasExpected) {
    const UsageCase cases[] = {
        {"unknown step", "at 1 jump 3 4\n", "",
         "tvek-host: @:1: expected a step (click, down, up, move, drag, wheel, key, command, menu, "
         "set, expect, aircraft, scenery, disable, enable, reload, quit), not \"jump\""},
        {"coordinates", "# comment\nclick 10\n", "", "tvek-host: @:2: expected click X Y [right]"},
        {"key name", "key ctrl+Sparkle\n", "",
         "tvek-host: @:1: expected key [ctrl+][shift+][alt+]KEY (a character, a key name or F1-F12)"},
        {"frame", "at 0 quit\n", "", "tvek-host: @:1: expected a frame number of 1 or more after \"at\""},
        {"quote", "set a/b \"open\n", "", "tvek-host: @:1: expected a closing '\"'"},
        {"command phase", "command sim/operation/quit twice\n", "",
         "tvek-host: @:1: expected command NAME once|begin|end"},
        {"operator", "expect sim/time/paused = 1\n", "",
         "tvek-host: @:1: expected expect DATAREF ==|!=|<|<=|>|>= VALUE"},
        {"after the last frame", "at 7 quit\n", "5",
         "tvek-host: @:1: expected a frame up to the last one (5), not 7"},
        {"frames", nullptr, "many", "tvek-host: frames must be a number from 0 to 1000000, not many"},
        {"option", nullptr, "--fast", "tvek-host: no option --fast"},
        {"missing value", nullptr, "--report", "tvek-host: --report needs a file"},
        {"snapshot", nullptr, "--snapshot 2", "tvek-host: --snapshot needs FRAME:FILE.svg"},
        {"profile chart", nullptr, "--profile-svg", "tvek-host: --profile-svg needs a file"},
    };
    for (const UsageCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempSim sim;
        sim.AddFixture("mb_good", "Resources/plugins/good.tvk");
        std::string arguments = sim.Root() + " " + c.arguments;
        if (c.script) {
            sim.WriteFile("steps", c.script);
            arguments += " --script " + sim.Root() + "steps";
        }
        const Outcome outcome = RunHost(arguments);
        EXPECT_EQ(outcome.status, 2) << outcome.output;
        const std::string message = Expand(c.message, '@', sim.Root() + "steps");
        EXPECT_TRUE(outcome.Has(message)) << outcome.output;
        EXPECT_FALSE(outcome.Has("Loaded: ")) << "no plugin runs";
    }
}

TEST(TvekHostTool, HelpAndAMissingFolderAreToldApart) {
    const Outcome help = RunHost("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.Has("usage: tvek-host <simulator folder>"));
    EXPECT_TRUE(help.Has("exit status: 0"));
    const Outcome none = RunHost("/nonexistent/sim");
    EXPECT_EQ(none.status, 2);
    EXPECT_TRUE(none.Has("tvek-host: /nonexistent/sim is not a folder"));
    const Outcome empty = RunHost("");
    EXPECT_EQ(empty.status, 2);
    EXPECT_TRUE(empty.Has("tvek-host: no simulator folder given"));
}

// The demo's script has every kind of step; on the examples each does what
// an author would expect, and the output ends with the summary.
TEST(TvekHostTool, TheDemoScriptRunsEveryStepOnTheExamples) {
    TempSim out;
    const std::string report = out.Root() + "report.json";
    const std::string svg = out.Root() + "frame3.svg";
    const Outcome run = RunHost(std::string(TVEK_SIM_DIR) + " --script " + TVEK_SOURCE_DIR +
                                "/examples/demo.script --report " + report + " --snapshot 3:" + svg);
    EXPECT_EQ(run.status, 0) << run.output;
    const char* const seen[] = {
        // Input: classic and GUI-backed windows, named keys, the right button.
        "Window: click 1 at 150,250",
        "Panel: click 1 at 450,450",
        "Panel: key Enter",
        "Panel: key F1",
        "Panel: right-click at 450,450",
        "HotKey: Ctrl+H pressed, 1 time",
        "Window: dragged to 170,240; now at left 120, top 290",
        "Window: vertical wheel turned 1 at 170,240",
        // A plugin's own command with its handlers around the host's action.
        "Commands: greet begins (press 1), before the simulator\n"
        "tvek-host: frame 5: command tvek/examples/commands/greet begins",
        "Commands: hello from the greet command!",
        // A menu item bound to a host command runs it.
        "tvek-host: frame 5: command sim/operation/pause_toggle begins\n"
        "tvek-host: frame 5: command sim/operation/pause_toggle ends\n"
        "tvek-host: frame 5: menu Plugins/Menus/Pause: ran its command\n"
        "tvek-host: frame 5: expect sim/time/paused == 1: passed",
        "tvek-host: frame 5: menu Plugins/Menus/Greeting: a plugin's item",
        "tvek-host: frame 1: expect sim/flightmodel/engine/ENGN_thro[0] == 0.8: passed",
        "tvek-host: frame 1: expect sim/aircraft/view/acf_tailnum == \"D-EMOS\": passed",
        "tvek-host: frame 5: expect tvek/examples/stopwatch/elapsed_sec > 0.2: passed",
        "Hello: disabled",
        "tvek-host: frame 6: disable tvek.examples.hello",
        "tvek-host: frame 6: aircraft load Aircraft/Demo/demo.acf",
        "tvek-host: frame 6: scenery load \"Custom Scenery/Demo\"",
        "tvek-host: frame 7: reload: every plugin reloads after the next flight loops",
        "tvek-host: frame 8: quit",
        "tvek-host: summary: 8 frames run",
        "tvek-host:   loaded: Panel (tvek.examples.panel) " TVEK_SIM_DIR
        "/Resources/plugins/Panel.tvk, enabled at the end",
    };
    for (const char* text : seen) EXPECT_TRUE(run.Has(text)) << "no\n" << text;
    EXPECT_FALSE(run.Has(": failed"));
    EXPECT_EQ(LastLine(run.output), "tvek-host: exit status 0");

    const std::string json = ReadFile(report);
    EXPECT_EQ(json.find("\"leftovers\": {\""), std::string::npos)
        << "every example removes what it registered\n" << json;
    for (const char* text : {
             "\"status\": 0",
             "\"name\": \"Commands\", \"signature\": \"tvek.examples.commands\"",
             "\"commands\": [\"tvek/examples/commands/greet\"]",
             "{\"name\": \"Menus\", \"items\": [\"Greeting\", \"Say hello\", \"-\", \"Never picked\", "
             "\"Pause\"]}",
             // What each had registered before the shutdown, by the library's count.
             "\"name\": \"Menus\", \"signature\": \"tvek.examples.menus\",\n     \"status\": "
             "\"loaded\", \"reason\": \"\", \"enabledAtEnd\": true,\n     \"registered\": "
             "{\"menu\": 1}, \"leftovers\": {}",
             "\"registered\": {\"flight loop\": 2}",
             "\"registered\": {\"dataref\": 2}",
             "\"registered\": {\"flight loop\": 1, \"instance\": 2, \"object\": 1}",
             "{\"kind\": \"gui\", \"left\": 400, \"top\": 500, \"right\": 640, \"bottom\": 380",
             "{\"kind\": \"classic\", \"left\": 100, \"top\": 300, \"right\": 300, \"bottom\": 200",
             "\"Window: key 'h' (H), keys so far: 1\"",
             "{\"where\": \"" TVEK_SOURCE_DIR "/examples/demo.script:6\", \"step\": \"expect "
             "sim/time/paused == 0\", \"passed\": true, \"actual\": \"0\"}",
         })
        EXPECT_NE(json.find(text), std::string::npos) << "no\n" << text << "\nin\n" << json;
}

// What the library told the host about each plugin: what it left for the
// cleanup at its unloads, and the misuse reports made about it, also one
// that only an error callback would have heard of.
TEST(TvekHostTool, TheReportHasWhatEachPluginLeftAndTheLibrarysReports) {
    TempSim sim;
    sim.AddFixture("vf_leak_window", "Resources/plugins/leaky.tvk");
    sim.AddFixture("vf_misuse", "Resources/plugins/misuse.tvk");
    sim.AddFixture("vf_other_thread", "Resources/plugins/thread.tvk");
    const std::string report = sim.Root() + "report.json";
    const Outcome run = RunHost(sim.Root() + " 2 --report " + report);
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string json = ReadFile(report);
    for (const char* text : {
             "\"signature\": \"fx.vf.vf_leak_window\",\n     \"status\": \"loaded\", \"reason\": \"\", "
             "\"enabledAtEnd\": true,\n     \"registered\": {\"flight loop\": 1, \"window\": 1}, "
             "\"leftovers\": {\"window\": 1}",
             "\"reports\": [\"error: \\\"Illegal struct size for TVEKCreateFlightLoop\\\"\"]",
             "\"reports\": [\"called TVEKCountPlugins from another thread\"]",
         })
        EXPECT_NE(json.find(text), std::string::npos) << "no\n" << text << "\nin\n" << json;
}

// The snapshot shows both kinds of window with their geometry, stacking and
// focus, and what the pass-throughs drew in that frame.
TEST(TvekHostTool, ASnapshotShowsTheWindowsAndWhatWasDrawn) {
    TempSim out;
    const std::string svg = out.Root() + "frame.svg";
    const Outcome run =
        RunHost(std::string(TVEK_SIM_DIR) + " 3 --input \"2:click 450,450;3:click 150,250\""
                " --snapshot 3:" + svg);
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string picture = ReadFile(svg);
    EXPECT_TRUE(picture.starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1024\" "
                                    "height=\"768\"")) << picture;
    for (const char* text : {
             // The Window, made last, in front of the Panel; focused by the last click.
             "<rect class=\"window gui\" data-z=\"1\" data-plugin=\"Panel\" x=\"400\" y=\"268\" "
             "width=\"240\" height=\"120\"",
             "<rect class=\"window classic focused\" data-z=\"0\" data-plugin=\"Window\" x=\"100\" "
             "y=\"468\" width=\"200\" height=\"100\"",
             "<rect class=\"box\" x=\"100\" y=\"468\" width=\"200\" height=\"100\"",
             "<text class=\"string\" x=\"110\" y=\"492\" fill=\"rgb(255,255,255)\" "
             "font-family=\"monospace\" font-size=\"12\" data-font=\"0\">Clicks: 1  Keys: 0</text>",
             ">Typing here</text>",
             "fill=\"rgb(255,191,51)\"",
             ">Panel: 1 clicks, last key none</text>",
         })
        EXPECT_NE(picture.find(text), std::string::npos) << "no\n" << text << "\nin\n" << picture;
}

// What the profile says of a plugin, after "tvek-host: profile: WHO: ":
// "80.0% of frame time ...". Empty when it says nothing.
std::string ProfileOf(const Outcome& run, const std::string& who) {
    const std::string prefix = "tvek-host: profile: " + who + ": ";
    const std::vector<std::string> lines = tvek_test::LinesStartingWith(run.output, prefix);
    return lines.empty() ? std::string() : lines.front().substr(prefix.size());
}

// One plugin keeps each frame busy for 8 ms, another for 2: the samples of
// the call in progress give each its share of frame time, by kind of call,
// in the printed profile and in the chart.
TEST(TvekHostTool, TheProfileShowsEachPluginsShareOfTheFrame) {
    TempSim sim;
    sim.AddFixture("vf_busy8", "Resources/plugins/busy8.tvk");
    sim.AddFixture("vf_busy2", "Resources/plugins/busy2.tvk");
    const std::string svg = sim.Root() + "profile.svg";
    const Outcome run = RunHost(sim.Root() + " 40 --profile-svg " + svg);
    ASSERT_EQ(run.status, 0) << run.output;
    const struct {
        const char* who;
        double share;
    } expected[] = {{"vf_busy8 (fx.vf.vf_busy8)", 80.0}, {"vf_busy2 (fx.vf.vf_busy2)", 20.0}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.who);
        const std::string line = ProfileOf(run, e.who);
        ASSERT_FALSE(line.empty()) << run.output;
        EXPECT_NEAR(std::strtod(line.c_str(), nullptr), e.share, 5.0) << line;
        EXPECT_NE(line.find("% of frame time ("), std::string::npos) << line;
        EXPECT_NE(line.find(" a frame): flight loop "), std::string::npos) << "split by kind: " << line;
    }
    EXPECT_TRUE(run.Has("tvek-host: profile: slowest frames: frame ")) << run.output;
    const std::string chart = ReadFile(svg);
    EXPECT_TRUE(chart.starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\"")) << chart;
    for (const auto& e : expected) {
        const size_t row = chart.find(std::string("<g class=\"plugin\" data-plugin=\"") + e.who);
        ASSERT_NE(row, std::string::npos) << chart;
        const std::string bar = "<rect class=\"kind\" data-kind=\"flight loop\" data-percent=\"";
        const size_t at = chart.find(bar, row);
        ASSERT_NE(at, std::string::npos) << chart;
        EXPECT_NEAR(std::strtod(chart.c_str() + at + bar.size(), nullptr), e.share, 5.0) << chart;
    }
}

}  // namespace
