// Discovery of the main plugins folder: which entries are plugins, in which
// order they load, the places of a folder plugin, and what reaches the host.

#include <TVEK/TVEKHost.h>
#include <TVEK/TVEKPlugin.h>

#include "TVEKStandInHost.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace tvek_test;
using tvek_host::SlotCall;
namespace lt = tvek_test::logtext;

constexpr int kSlotLoadingText = TVEK_STANDIN_SLOT(showLoadingText);
constexpr int kSlotLog = TVEK_STANDIN_SLOT(debugString);

// The signatures of the "Loaded: " lines, in log order. The fixtures report
// their place relative to the plugins folder as signature.
std::vector<std::string> LoadedSignatures(const SimHost& env) {
    std::vector<std::string> signatures;
    for (const std::string& line : LinesStartingWith(env.host.Log(), "Loaded: ")) {
        size_t open = line.rfind(" (");
        signatures.push_back(line.substr(open + 2, line.size() - open - 4));
    }
    return signatures;
}

TEST(Discovery, MainFolderLoadsAdminThenSortedLibrariesThenSortedFolders) {
    SimHost env;
    // Loose libraries, sorted by unsigned bytes: upper case first, the
    // suffix matched in any case, UTF-8 names after ASCII ones.
    for (const char* name : {"b.tvk", "\xC3\xA9.tvk", "a.tvk", "z.tvk", "A.tvk", "c.TVK"})
        env.AddPlugin("plain", name);
    env.AddPlugin("plain", "PluginAdmin/lin_x64/PluginAdmin.tvk");
    // Never loaded: names containing PluginAdmin, the two framework folders.
    env.AddPlugin("plain", "MyPluginAdminTool.tvk");
    env.AddPlugin("plain", "PluginAdminOld/lin.tvk");
    env.AddPlugin("plain", "TVEK.framework/lin.tvk");
    env.AddPlugin("plain", "TvekWidgets.framework/lin.tvk");
    env.AddPlugin("plain", "Old.TVEK.framework.bak/lin.tvk");
    // Folder plugins: a name sorts before a longer name that begins with it.
    env.AddPlugin("plain", "Foo2/lin.tvk");
    env.AddPlugin("plain", "Foo/lin.tvk");
    env.AddPlugin("plain", "Bar/64/lin.tvk");
    env.AddPlugin("plain", "Zed/lin_x64/Zed.tvk");
    // Not plugins: other files, and a file named like a folder plugin.
    env.sim.WriteFile("Resources/plugins/readme.txt", "text");
    env.sim.WriteFile("Resources/plugins/Baz", "a file, not a folder");
    env.sim.WriteFile("Resources/plugins/x.tvk.txt", "text");

    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);

    const std::vector<std::string> order = {
        "PluginAdmin/lin_x64/PluginAdmin.tvk",
        "A.tvk",
        "a.tvk",
        "b.tvk",
        "c.TVK",
        "z.tvk",
        "\xC3\xA9.tvk",
        "Bar/64/lin.tvk",
        "Foo/lin.tvk",
        "Foo2/lin.tvk",
        "Zed/lin_x64/Zed.tvk",
    };
    EXPECT_EQ(LoadedSignatures(env), order);
    ASSERT_EQ(TVEKCountPlugins(), static_cast<int>(order.size()) + 1);
    for (size_t i = 0; i < order.size(); ++i) {
        int id = static_cast<int>(i) + 1;
        EXPECT_EQ(TVEKFindPluginBySignature(order[i].c_str()), id) << order[i];
        EXPECT_EQ(InfoOf(id).path, env.PathOf(order[i]));
        EXPECT_EQ(TVEKIsPluginEnabled(id), 1) << order[i];
    }
    const std::string& log = env.host.Log();
    EXPECT_EQ(log.rfind(lt::Fetching(env.Plugins()), 0), 0u) << "the scan begins with its line";
    EXPECT_EQ(LinesStartingWith(log, "Fetching plugins for ").size(), 1u);
    EXPECT_EQ(LinesStartingWith(log, "Failed: ").size(), 0u) << log;
    EXPECT_EQ(LinesStartingWith(log, "dlerror:").size(), 0u) << log;
}

TEST(Discovery, MissingPluginsFolderStillWritesTheScanLine) {
    SimHost env;
    env.sim.Remove("Resources/plugins");
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    EXPECT_EQ(env.host.Log(), lt::Fetching(env.Plugins()));
    EXPECT_EQ(TVEKCountPlugins(), 1) << "the host record alone";
}

TEST(Discovery, FolderEntryWithoutStatusIsReportedOnStandardOutput) {
    SimHost env;
    env.sim.AddSymlink("Resources/plugins/Gone", "nowhere");
    testing::internal::CaptureStdout();
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    std::fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("name Gone, errno 2\n"), std::string::npos) << out;
    EXPECT_EQ(env.host.Log(), lt::Fetching(env.Plugins())) << "nothing of it in the log";
}

// The three places of a folder plugin F: F/lin_x64/F.tvk, F/64/lin.tvk,
// F/lin.tvk. The first that loads wins; later places are never opened; a
// place that fails counts like a missing one. Missing places are not logged.
struct PlaceCase {
    const char* title;
    std::vector<std::pair<std::string, std::string>> files;  // fixture, place in F
    std::function<std::string(const SimHost&)> expectedLog;  // after the scan line
};

void PrintTo(const PlaceCase& c, std::ostream* out) { *out << c.title; }
std::string PrintPlaceCase(const testing::TestParamInfo<PlaceCase>& info) {
    return info.param.title;
}

std::string Start(const std::string& rel, int id) {
    return "fx " + rel + ": start id=" + std::to_string(id) + " name=" + rel + " enabled=0\n";
}
std::string LoadedAndEnabled(const SimHost& e, const std::string& rel, int id) {
    return Start(rel, id) + lt::Loaded(e.PathOf(rel), rel) + "fx " + rel +
           ": enable id=" + std::to_string(id) + " enabled=1\n";
}

class FolderPlugin : public testing::TestWithParam<PlaceCase> {};

TEST_P(FolderPlugin, TriesItsPlacesInOrder) {
    const PlaceCase& c = GetParam();
    SimHost env;
    env.sim.MakeDir("Resources/plugins/F");
    for (const auto& [fixture, place] : c.files) env.AddPlugin(fixture, "F/" + place);
    std::string expected = lt::Fetching(env.Plugins()) + c.expectedLog(env);
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    EXPECT_EQ(env.host.Log(), expected);
}

const PlaceCase kPlaceCases[] = {
    {"LinX64", {{"plain", "lin_x64/F.tvk"}},
     [](const SimHost& e) { return LoadedAndEnabled(e, "F/lin_x64/F.tvk", 1); }},
    {"Sixty4", {{"plain", "64/lin.tvk"}},
     [](const SimHost& e) { return LoadedAndEnabled(e, "F/64/lin.tvk", 1); }},
    {"Lin", {{"plain", "lin.tvk"}},
     [](const SimHost& e) { return LoadedAndEnabled(e, "F/lin.tvk", 1); }},
    {"FirstPlaceWins",
     {{"plain", "lin_x64/F.tvk"}, {"plain", "64/lin.tvk"}, {"plain", "lin.tvk"}},
     [](const SimHost& e) { return LoadedAndEnabled(e, "F/lin_x64/F.tvk", 1); }},
    {"RefusingPlaceGivesWayToTheNext",
     {{"refuse", "lin_x64/F.tvk"}, {"plain", "64/lin.tvk"}, {"plain", "lin.tvk"}},
     [](const SimHost& e) {
         return Start("F/lin_x64/F.tvk", 1) + lt::FailedRefused(e.PathOf("F/lin_x64/F.tvk")) +
                LoadedAndEnabled(e, "F/64/lin.tvk", 1);
     }},
    {"PlaceWithoutStartGivesWayToTheNext",
     {{"nostart", "64/lin.tvk"}, {"plain", "lin.tvk"}},
     [](const SimHost& e) {
         std::string path = e.PathOf("F/64/lin.tvk");
         return lt::DlError(DlErrorOfMissingSymbol(path, "TvekPluginStart")) +
                lt::FailedNoStart(path) + LoadedAndEnabled(e, "F/lin.tvk", 1);
     }},
    {"DuplicateGivesWayToTheNext",
     {{"emptysig", "lin_x64/F.tvk"}, {"plain", "lin.tvk"}},
     [](const SimHost& e) {
         return std::string("fx empty: start id=1 name=F/lin_x64/F.tvk enabled=0\n") +
                "fx empty: stop id=1\n" + lt::Duplicate(e.PathOf("F/lin_x64/F.tvk"), "") +
                LoadedAndEnabled(e, "F/lin.tvk", 1);
     }},
    {"OtherNamesAreNotPlaces",
     {{"plain", "lin_x64/lin.tvk"}, {"plain", "lin_x64/G.tvk"}, {"plain", "F.tvk"},
      {"plain", "64/F.tvk"}},
     [](const SimHost&) { return std::string(); }},
    {"EmptyFolderLeavesNoLine", {}, [](const SimHost&) { return std::string(); }},
};

INSTANTIATE_TEST_SUITE_P(Places, FolderPlugin, testing::ValuesIn(kPlaceCases), PrintPlaceCase);

// Slot 97 hears of each loose library of the main scan, just before it is
// loaded, when the table's version is 4 or more.
class LoadingText : public testing::TestWithParam<int> {};

TEST_P(LoadingText, ReachesTheHostOnlyFromVersion4) {
    const int version = GetParam();
    SimHost env;
    env.host.Hooks().version = version;
    env.AddPlugin("plain", "b.tvk");
    env.AddPlugin("plain", "a.tvk");
    env.sim.WriteFile("Resources/plugins/junk.tvk", "not a library");
    env.AddPlugin("plain", "MyPluginAdminTool.tvk");
    env.AddPlugin("plain", "PluginAdmin/lin.tvk");
    env.AddPlugin("plain", "Foo/lin.tvk");
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);

    // Loading is the same whatever the version.
    EXPECT_EQ(LoadedSignatures(env),
              (std::vector<std::string>{"PluginAdmin/lin.tvk", "a.tvk", "b.tvk", "Foo/lin.tvk"}));

    // The texts, in order, and each just before its library's first log text.
    std::vector<std::string> seen;
    for (const SlotCall& call : env.host.Calls()) {
        if (call.slot == kSlotLoadingText) seen.push_back(call.args);
        if (call.slot == kSlotLog && call.args.rfind("\"fx ", 0) == 0 &&
            call.args.find(": start ") != std::string::npos)
            seen.push_back(call.args.substr(0, call.args.find(':')));
        if (call.slot == kSlotLog && call.args.rfind("\"dlerror:", 0) == 0)
            seen.push_back("dlerror");
    }
    std::vector<std::string> expected;
    if (version >= 4)
        expected = {"\"fx PluginAdmin/lin.tvk",  "\"Loading Plugin: a.tvk\"",
                    "\"fx a.tvk",                "\"Loading Plugin: b.tvk\"",
                    "\"fx b.tvk",                "\"Loading Plugin: junk.tvk\"",
                    "dlerror",                   "\"fx Foo/lin.tvk"};
    else
        expected = {"\"fx PluginAdmin/lin.tvk", "\"fx a.tvk", "\"fx b.tvk", "dlerror",
                    "\"fx Foo/lin.tvk"};
    EXPECT_EQ(seen, expected);
}

INSTANTIATE_TEST_SUITE_P(TableVersions, LoadingText, testing::Values(2, 3, 4, 5));

}  // namespace
