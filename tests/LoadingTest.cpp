// Loading one plugin library: the log of every outcome byte for byte, what
// the start entry point sees, and what the library takes from its buffers.

#include <TVEK/TVEKHost.h>
#include <TVEK/TVEKPlugin.h>

#include "TVEKStandInHost.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace tvek_test;
namespace lt = tvek_test::logtext;

const char* const kEntryPoints[] = {"TvekPluginStart", "TvekPluginStop", "TvekPluginEnable",
                                    "TvekPluginDisable", "TvekPluginReceiveMessage"};

std::string StartLine(const std::string& label, int id, const std::string& name) {
    return "fx " + label + ": start id=" + std::to_string(id) + " name=" + name +
           " enabled=0\n";
}
std::string EnableLine(const std::string& label, int id) {
    return "fx " + label + ": enable id=" + std::to_string(id) + " enabled=1\n";
}
std::string StopLine(const std::string& label, int id) {
    return "fx " + label + ": stop id=" + std::to_string(id) + "\n";
}

// One main plugins folder, the whole log of the initialization, and the
// number of records afterwards.
struct LogCase {
    const char* title;
    std::function<void(const SimHost&)> setUp;
    std::function<std::string(const SimHost&)> expectedLog;
    int expectedCount;
};

void PrintTo(const LogCase& c, std::ostream* out) { *out << c.title; }

std::string PrintLogCase(const testing::TestParamInfo<LogCase>& info) {
    return info.param.title;
}

class LoadingLog : public testing::TestWithParam<LogCase> {};

TEST_P(LoadingLog, IsWrittenByteForByte) {
    const LogCase& c = GetParam();
    SimHost env;
    c.setUp(env);
    // Computed before the library runs: dlerror texts come from the loader.
    std::string expected = lt::Fetching(env.Plugins()) + c.expectedLog(env);
    for (const std::string& line : LinesStartingWith(expected, "dlerror:"))
        ASSERT_GT(line.size(), 8u) << "the loader gave no text to compare with";
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    EXPECT_EQ(env.host.Log(), expected);
    EXPECT_EQ(TVEKCountPlugins(), c.expectedCount);
    EXPECT_EQ(TVEKGetMyID(), 0) << "the host is current again after loading";
}

const LogCase kLogCases[] = {
    {"Loaded",
     [](const SimHost& e) { e.AddPlugin("plain", "x.tvk"); },
     [](const SimHost& e) {
         return StartLine("x.tvk", 1, "x.tvk") + lt::Loaded(e.PathOf("x.tvk"), "x.tvk") +
                EnableLine("x.tvk", 1);
     },
     2},
    {"MissingFile",
     // Listed by the folder scan, gone when opened.
     [](const SimHost& e) { e.sim.AddSymlink("Resources/plugins/x.tvk", "nowhere.tvk"); },
     [](const SimHost& e) { return lt::FailedMissing(e.PathOf("x.tvk")); },
     1},
    {"NotALibrary",
     [](const SimHost& e) { e.sim.WriteFile("Resources/plugins/x.tvk", "not a library\n"); },
     [](const SimHost& e) {
         return lt::DlError(DlErrorOfOpen(e.PathOf("x.tvk"))) +
                lt::FailedMissing(e.PathOf("x.tvk"));
     },
     1},
    {"NoStartEntryPoint",
     [](const SimHost& e) { e.AddPlugin("nostart", "x.tvk"); },
     [](const SimHost& e) {
         return lt::DlError(DlErrorOfMissingSymbol(e.PathOf("x.tvk"), "TvekPluginStart")) +
                lt::FailedNoStart(e.PathOf("x.tvk"));
     },
     1},
    {"OnlyStartEntryPoint",
     // One "dlerror:" line per missing optional entry point, in table order;
     // no enable entry point, so no enable line.
     [](const SimHost& e) { e.AddPlugin("minimal", "x.tvk"); },
     [](const SimHost& e) {
         std::string log;
         for (int i = 1; i < 5; ++i)
             log += lt::DlError(DlErrorOfMissingSymbol(e.PathOf("x.tvk"), kEntryPoints[i]));
         return log + StartLine("x.tvk", 1, "x.tvk") + lt::Loaded(e.PathOf("x.tvk"), "x.tvk");
     },
     2},
    {"StartRefusedAndIdReused",
     [](const SimHost& e) {
         e.AddPlugin("refuse", "a.tvk");
         e.AddPlugin("plain", "b.tvk");
     },
     [](const SimHost& e) {
         return StartLine("a.tvk", 1, "a.tvk") + lt::FailedRefused(e.PathOf("a.tvk")) +
                StartLine("b.tvk", 1, "b.tvk") + lt::Loaded(e.PathOf("b.tvk"), "b.tvk") +
                EnableLine("b.tvk", 1);
     },
     2},
    {"DuplicateSignatureStoppedAndIdReused",
     // The second copy is started, stopped with its own id current, and
     // leaves no record: the next plugin gets its id.
     [](const SimHost& e) {
         e.AddPlugin("fixed", "a.tvk");
         e.AddPlugin("fixed", "b.tvk");
         e.AddPlugin("plain", "c.tvk");
     },
     [](const SimHost& e) {
         return StartLine("fx.fixed", 1, "a.tvk") + lt::Loaded(e.PathOf("a.tvk"), "fx.fixed") +
                StartLine("fx.fixed", 2, "b.tvk") + StopLine("fx.fixed", 2) +
                lt::Duplicate(e.PathOf("b.tvk"), "fx.fixed") + StartLine("c.tvk", 2, "c.tvk") +
                lt::Loaded(e.PathOf("c.tvk"), "c.tvk") + EnableLine("fx.fixed", 1) +
                EnableLine("c.tvk", 2);
     },
     3},
    {"EmptySignatureIsADuplicateOfTheHost",
     [](const SimHost& e) { e.AddPlugin("emptysig", "x.tvk"); },
     [](const SimHost& e) {
         return StartLine("empty", 1, "x.tvk") + StopLine("empty", 1) +
                lt::Duplicate(e.PathOf("x.tvk"), "");
     },
     1},
};

INSTANTIATE_TEST_SUITE_P(Outcomes, LoadingLog, testing::ValuesIn(kLogCases), PrintLogCase);

TEST(Loading, DuplicateLeavesTheTableAsItWas) {
    SimHost env;
    env.AddPlugin("fixed", "a.tvk");
    env.AddPlugin("fixed_errcb", "b.tvk");
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    EXPECT_EQ(TVEKCountPlugins(), 2);
    EXPECT_EQ(TVEKFindPluginBySignature("fx.fixed"), 1);
    EXPECT_EQ(TVEKFindPluginByPath(env.PathOf("a.tvk").c_str()), 1);
    EXPECT_EQ(TVEKFindPluginByPath(env.PathOf("b.tvk").c_str()), -1);
    EXPECT_TRUE(LinesStartingWith(env.host.Log(), "Loaded: " + env.PathOf("b.tvk")).empty());
}

// Inside its start entry point a plugin already has the id it keeps, a
// provisional name (its path after the last "plugins" folder), its path as
// description, no signature, and is not enabled.
struct StartCase {
    const char* title;
    std::string place;        // relative to the main plugins folder
    std::string provisional;  // the name during the start call
};

void PrintTo(const StartCase& c, std::ostream* out) { *out << c.title; }

std::string PrintStartCase(const testing::TestParamInfo<StartCase>& info) {
    return info.param.title;
}

class InsideStart : public testing::TestWithParam<StartCase> {};

TEST_P(InsideStart, PluginSeesItsProvisionalRecord) {
    const StartCase& c = GetParam();
    SimHost env;
    env.AddPlugin("plain", "a.tvk");  // id 1, so the plugin under test is 2
    env.AddPlugin("info", c.place);
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);

    std::string path = env.PathOf(c.place);
    std::string label = c.provisional;  // the fixture's signature: the same rule
    std::string start = StartLine(label, 2, c.provisional);
    std::string info = "fx " + label + ": info name=" + c.provisional + " path=" + path +
                       " sig=[] desc=" + path + " count=3\n";
    const std::string& log = env.host.Log();
    size_t at = log.find(start);
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.compare(at + start.size(), info.size(), info), 0) << log;

    EXPECT_EQ(TVEKFindPluginBySignature(label.c_str()), 2) << "keeps the id it started with";
    EXPECT_EQ(TVEKFindPluginByPath(path.c_str()), 2);
}

const StartCase kStartCases[] = {
    {"LooseLibrary", "x.tvk", "x.tvk"},
    {"FolderPlugin64", "Foo/64/lin.tvk", "Foo/64/lin.tvk"},
    {"FolderPluginLinX64", "Foo/lin_x64/Foo.tvk", "Foo/lin_x64/Foo.tvk"},
    // The last occurrence of "plugins" counts, wherever it is.
    {"FolderNamedLikePlugins", "Xplugins/lin.tvk", "lin.tvk"},
    {"FolderNameContainingPlugins", "myplugins2/lin.tvk", "/lin.tvk"},
};

INSTANTIATE_TEST_SUITE_P(Places, InsideStart, testing::ValuesIn(kStartCases), PrintStartCase);

TEST(Loading, LongProvisionalNameIsCutTo255ByTheInfo) {
    SimHost env;
    std::string folder(150, 'L');
    std::string relative = folder + "/lin_x64/" + folder + ".tvk";  // 313 bytes
    env.AddPlugin("info", relative);
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);

    std::string path = env.PathOf(relative);
    std::string cut = relative.substr(0, 255);
    const std::string& log = env.host.Log();
    // TVEKDebugGetCurrentPluginName returns the whole provisional name; the
    // info buffer holds its first 255 bytes. The fixture reports the first
    // 255 bytes as its signature and name.
    EXPECT_NE(log.find("fx " + cut + ": start id=1 name=" + relative + " enabled=0\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("fx " + cut + ": info name=" + cut + " path=" + path.substr(0, 255) +
                       " sig=[] desc=" + path.substr(0, 255) + " count=2\n"),
              std::string::npos)
        << log;

    PluginInfo info = InfoOf(1);
    EXPECT_EQ(info.name, cut);
    EXPECT_EQ(info.path, path.substr(0, 255));
    EXPECT_EQ(info.description, "A fixture plugin");
    EXPECT_EQ(TVEKFindPluginByPath(path.c_str()), 1) << "the stored path is whole";
}

TEST(Loading, UnterminatedStartBuffersAreReadWithin256Bytes) {
    SimHost env;
    env.AddPlugin("unterminated", "x.tvk");
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    ASSERT_EQ(TVEKCountPlugins(), 2);

    PluginInfo info = InfoOf(1);
    EXPECT_EQ(info.name, std::string(255, 'n'));
    EXPECT_EQ(info.signature, std::string(255, 's'));
    EXPECT_EQ(info.description, std::string(255, 'd'));
    // Whether the 256th byte is kept is the library's choice; nothing beyond.
    bool found255 = TVEKFindPluginBySignature(std::string(255, 's').c_str()) == 1;
    bool found256 = TVEKFindPluginBySignature(std::string(256, 's').c_str()) == 1;
    EXPECT_TRUE(found255 != found256);
    std::vector<std::string> loaded = LinesStartingWith(env.host.Log(), "Loaded: ");
    ASSERT_EQ(loaded.size(), 1u);
    std::string prefix = "Loaded: " + env.PathOf("x.tvk") + " (";
    std::string sigPart = loaded[0].substr(prefix.size(), loaded[0].size() - prefix.size() - 2);
    EXPECT_EQ(loaded[0].compare(0, prefix.size(), prefix), 0);
    EXPECT_EQ(sigPart, std::string(found256 ? 256 : 255, 's'));
}

TEST(Loading, UnwrittenStartBuffersDoNotBreakLoading) {
    SimHost env;
    env.AddPlugin("unwritten", "x.tvk");
    env.AddPlugin("plain", "y.tvk");
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    // Whatever the buffers held, the plugin is either loaded or refused as a
    // duplicate, and the next plugin loads normally.
    const std::string& log = env.host.Log();
    std::string path = env.PathOf("x.tvk");
    bool loaded = log.find("Loaded: " + path + " (") != std::string::npos;
    bool refused = log.find("Warning: " + path + " Signature: ") != std::string::npos;
    EXPECT_TRUE(loaded != refused) << log;
    int y = TVEKFindPluginBySignature("y.tvk");
    EXPECT_EQ(y, loaded ? 2 : 1);
    EXPECT_EQ(TVEKCountPlugins(), loaded ? 3 : 2);
    if (loaded) {
        PluginInfo info = InfoOf(1);
        EXPECT_LE(info.name.size(), 255u);
        EXPECT_EQ(info.path, path);
    }
}

}  // namespace

// ---- What a plugin that is not kept registered during its start --------------

namespace {

size_t CountLines(const std::string& log, const std::string& line) {
    size_t count = 0;
    for (const std::string& l : tvek_test::Lines(log)) count += l == line ? 1 : 0;
    return count;
}

}  // namespace

TEST(NotKept, ARefusedPluginsFlightLoopIsGoneBeforeItsLibraryCloses) {
    tvek_test::SimHost env;
    env.AddPlugin("loop_refuse", "a.tvk");
    env.AddPlugin("plain", "b.tvk");
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    ASSERT_EQ(TVEKCountPlugins(), 2);
    env.host.RunFrames(3, 0.05f);  // would call into the closed library
    EXPECT_EQ(CountLines(env.host.Log(), "fx loop_refuse: loop"), 0u);
}

TEST(NotKept, ADuplicatesFlightLoopIsGoneAndTheFirstCopysStays) {
    tvek_test::SimHost env;
    env.AddPlugin("loop_fixed", "a.tvk");
    env.AddPlugin("loop_fixed", "b.tvk");
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    ASSERT_EQ(TVEKCountPlugins(), 2);
    env.host.RunFrames(2, 0.05f);
    EXPECT_EQ(CountLines(env.host.Log(), "fx fx.loop.fixed: loop"), 2u) << "one loop, one call a frame";
}
