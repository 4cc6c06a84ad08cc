// The plugin table and the current plugin: ids, the host record, the
// finders, plugin information, message dispatch, and bad input.

#include <TVEK/TVEKHost.h>
#include <TVEK/TVEKPlugin.h>

#include "TVEKStandInHost.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace tvek_test;

// Two plugins: a.tvk (id 1) and fixed (id 2, "fx.fixed").
class Registry : public LibraryTest {
protected:
    // Ids follow the order of these calls, after the host's 0, and the tests below hard-code them:
    // a plugin inserted before "fixed" would shift it away from id 2.
    void Install() override {
        env_.AddPlugin("plain", "a.tvk");
        env_.AddPlugin("fixed", "b.tvk");
    }
};

TEST_F(Registry, HostRecordIsIdZero) {
    EXPECT_EQ(TVEKCountPlugins(), 3) << "the host counts";
    PluginInfo host = InfoOf(0);
    EXPECT_EQ(host.name, "Velkor");
    EXPECT_EQ(host.path, "brendal.velkor.velkor");
    EXPECT_EQ(host.signature, "");
    EXPECT_EQ(host.description, "Velkor flight simulator");
    EXPECT_EQ(TVEKIsPluginEnabled(0), 1);
    // No plugin code is running in the test body, so the host is the current plugin.
    EXPECT_EQ(TVEKGetMyID(), 0);
    EXPECT_STREQ(TVEKDebugGetCurrentPluginName(), "[TVEK_PLUGIN_VELKOR]");
}

// The index comes back as it is, even 3, 99 and -5 with only ids 0 to 2 in the table. A caller has
// to bound it with TVEKCountPlugins itself.
TEST_F(Registry, NthPluginIsTheIndexUnchecked) {
    for (int index : {0, 1, 2, 3, 99, -5}) EXPECT_EQ(TVEKGetNthPlugin(index), index);
}

TEST_F(Registry, PluginInfoHoldsWhatStartReported) {
    PluginInfo info = InfoOf(2);
    EXPECT_EQ(info.name, "Fixed plugin");
    EXPECT_EQ(info.path, env_.PathOf("b.tvk"));
    EXPECT_EQ(info.signature, "fx.fixed");
    EXPECT_EQ(info.description, "Fixed signature");
}

TEST_F(Registry, PluginInfoFillsOnlyTheBuffersGiven) {
    const std::string expected[4] = {"Fixed plugin", env_.PathOf("b.tvk"), "fx.fixed",
                                     "Fixed signature"};
    // Each bit of mask decides whether one buffer is passed. Mask 5 (binary 0101) passes name and
    // signature and gives null for path and description; mask 0 passes four nulls.
    for (int mask = 0; mask < 16; ++mask) {
        char buffers[4][256];
        // The seed text tells a buffer that was left alone from one that was written.
        for (auto& buffer : buffers) std::strcpy(buffer, "untouched");
        char* given[4];
        for (int i = 0; i < 4; ++i) given[i] = (mask & (1 << i)) ? buffers[i] : nullptr;
        TVEKGetPluginInfo(2, given[0], given[1], given[2], given[3]);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(buffers[i], (mask & (1 << i)) ? expected[i] : "untouched")
                << "mask " << mask << " buffer " << i;
    }
}

TEST_F(Registry, UnknownIdsAreHarmless) {
    // Valid ids here are 0 to 2, so 3 is the first one past the end; the others lie below the
    // range or far above it.
    for (int id : {-1, -7, 3, 1000}) {
        char name[256] = "n", path[256] = "p", signature[256] = "s", description[256] = "d";
        TVEKGetPluginInfo(id, name, path, signature, description);
        EXPECT_STREQ(name, "n") << id;
        EXPECT_STREQ(path, "p") << id;
        EXPECT_STREQ(signature, "s") << id;
        EXPECT_STREQ(description, "d") << id;
        TVEKGetPluginInfo(id, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(TVEKIsPluginEnabled(id), 0) << id;
        // As a message target TVEK_NO_PLUGIN_ID means a broadcast, which does reach plugins, so it
        // can't be checked as a target that doesn't exist.
        if (id != TVEK_NO_PLUGIN_ID) {
            EXPECT_FALSE(RunAs(id, [] {}).ran) << "no target " << id;
        }
    }
    EXPECT_EQ(TVEKCountPlugins(), 3);
}

// The finders compare whole texts byte for byte and take the first match.
struct FindCase {
    // Becomes the last part of the test's name, so it must be unique in the table and a valid name
    // for GoogleTest, without spaces or punctuation.
    const char* title;
    bool byPath;
    std::string text;  // "@" stands for the main plugins folder
    // An id, or -1 where nothing matches.
    int expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the title for a failing case;
// without it the struct would be shown as raw bytes.
void PrintTo(const FindCase& c, std::ostream* out) { *out << c.title; }

// Registry already brings the fixture base, so only the parameter interface is added;
// TestWithParam would bring in testing::Test a second time.
class Finders : public Registry, public testing::WithParamInterface<FindCase> {};

TEST_P(Finders, FindTheFirstExactMatch) {
    const FindCase& c = GetParam();
    std::string text = c.text;
    // The folder is known only once env_ exists, while the table is static, so the marker is
    // replaced here: "@/a.tvk" becomes the plugins folder followed by "/a.tvk".
    if (text.rfind("@", 0) == 0) text = env_.Plugins() + text.substr(1);
    int found = c.byPath ? TVEKFindPluginByPath(text.c_str())
                         : TVEKFindPluginBySignature(text.c_str());
    EXPECT_EQ(found, c.expected) << text;
}

// Several rows are near misses. "@/a.tv" is a prefix of plugin 1's path and "fx.fixed2" extends
// plugin 2's signature, so a comparison cut to the length of either text would wrongly match.
const FindCase kFindCases[] = {
    {"PathOfA", true, "@/a.tvk", 1},
    {"PathOfB", true, "@/b.tvk", 2},
    {"HostPath", true, "brendal.velkor.velkor", 0},
    {"PathWithTrailingSeparator", true, "@/a.tvk/", -1},
    {"PathPrefix", true, "@/a.tv", -1},
    {"PathInOtherCase", true, "@/A.TVK", -1},
    {"RelativePath", true, "a.tvk", -1},
    {"EmptyPath", true, "", -1},
    {"SignatureOfA", false, "a.tvk", 1},
    {"SignatureOfB", false, "fx.fixed", 2},
    {"EmptySignatureIsTheHost", false, "", 0},
    {"SignaturePrefix", false, "fx.fixe", -1},
    {"LongerSignature", false, "fx.fixed2", -1},
    {"SignatureInOtherCase", false, "FX.FIXED", -1},
    {"NameIsNotASignature", false, "Fixed plugin", -1},
};

INSTANTIATE_TEST_SUITE_P(Texts, Finders, testing::ValuesIn(kFindCases),
                         [](const testing::TestParamInfo<FindCase>& info) {
                             return std::string(info.param.title);
                         });

// Null gives the same -1 as a text that matches nothing, so callers can't tell the two apart.
TEST_F(Registry, FindersTakeNullTexts) {
    EXPECT_EQ(TVEKFindPluginByPath(nullptr), -1);
    EXPECT_EQ(TVEKFindPluginBySignature(nullptr), -1);
}

TEST_F(Registry, FindByPathWorksWithAndWithoutNativePaths) {
    for (int native : {0, 1}) {
        // No finder result in these tests is -5, so a value left over from a call that never ran
        // can't pass for "not found".
        int found = -5;
        ASSERT_TRUE(RunAs(1, [&] {
                        TVEKEnableFeature("TVEK_USE_NATIVE_PATHS", native);
                        found = TVEKFindPluginByPath(env_.PathOf("b.tvk").c_str());
                    }).ran);
        EXPECT_EQ(found, 2) << "native paths " << native;
        std::string path;
        // Read with plugin 1 current again, the plugin that switched the feature. If the callback
        // did not run, path would stay empty and the comparison would fail.
        RunAs(1, [&] { path = InfoOf(2).path; });
        EXPECT_EQ(path, env_.PathOf("b.tvk")) << "native paths " << native;
    }
}

TEST_F(Registry, PluginCodeRunsWithItsOwnIdCurrent) {
    int id = -5;
    std::string name;
    // The callback runs while plugin 2 handles a message, so the queries inside see plugin 2, and
    // those after the call see the host.
    RunResult run = RunAs(2, [&] {
        id = TVEKGetMyID();
        name = TVEKDebugGetCurrentPluginName();
    });
    ASSERT_TRUE(run.ran);
    EXPECT_EQ(id, 2);
    EXPECT_EQ(run.self, 2);
    EXPECT_EQ(run.sender, 0) << "the host sent it";
    EXPECT_EQ(name, "Fixed plugin");
    EXPECT_EQ(TVEKGetMyID(), 0) << "restored after the call";
}

TEST_F(Registry, NestedCallsRestoreEachCurrentPlugin) {
    RunResult inner;
    int innerId = -5, afterInner = -5;
    // The current plugin goes 0, 1, 2, 1, 0. Resetting to the host after each call, instead of to
    // the previous plugin, would show up as afterInner being 0.
    RunResult outer = RunAs(1, [&] {
        inner = RunAs(2, [&] { innerId = TVEKGetMyID(); });
        afterInner = TVEKGetMyID();
    });
    ASSERT_TRUE(outer.ran);
    ASSERT_TRUE(inner.ran);
    EXPECT_EQ(inner.sender, 1) << "the sender is the plugin current at the call";
    EXPECT_EQ(innerId, 2);
    EXPECT_EQ(afterInner, 1);
    EXPECT_EQ(TVEKGetMyID(), 0);
}

TEST_F(Registry, PluginSendingToItselfReceivesAtOnce) {
    RunResult inner;
    // inner holds the result of the nested call as soon as that returns, so ran being true shows
    // that the message was delivered inside the send, although plugin 1 was still handling the
    // outer one.
    RunAs(1, [&] { inner = RunAs(1, [] {}); });
    EXPECT_TRUE(inner.ran);
    EXPECT_EQ(inner.sender, 1);
    EXPECT_EQ(inner.self, 1);
}

// Messages: the host first, then enabled plugins with a message entry point,
// in id order; each with itself current and the sender's id.
TEST(Dispatch, BroadcastReachesHostThenEnabledReceiversInIdOrder) {
    SimHost env;
    env.AddPlugin("plain", "a.tvk");    // 1
    env.AddPlugin("plain", "b.tvk");    // 2, disabled below
    env.AddPlugin("minimal", "c.tvk");  // 3, no message entry point
    env.AddPlugin("plain", "d.tvk");    // 4
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    TVEKDisablePlugin(2);
    // Marks the end of the log so that the comparison covers only what the broadcast adds, not the
    // lines from startup.
    size_t before = env.host.Log().size();
    int hostBefore = static_cast<int>(env.host.Messages().size());

    // Running as plugin 4 makes it the sender. The broadcast comes back to it too, hence the d.tvk
    // line below with from=4 and id=4.
    RunAs(4, [] { TVEKSendMessageToPlugin(TVEK_NO_PLUGIN_ID, 42, reinterpret_cast<void*>(7)); });

    EXPECT_EQ(env.host.Log().substr(before),
              "fx a.tvk: msg from=4 msg=42 param=7 id=1\n"
              "fx d.tvk: msg from=4 msg=42 param=7 id=4\n");
    // One more message, not two: the one RunAs sent to plugin 4 had a single target and did not
    // pass through the host.
    ASSERT_EQ(static_cast<int>(env.host.Messages().size()), hostBefore + 1);
    EXPECT_EQ(env.host.Messages().back(), "4, 42, " + tvek_host::FormatArg(reinterpret_cast<void*>(7)));
    EXPECT_EQ(TVEKGetMyID(), 0);

    // One target: only it, and not when disabled.
    before = env.host.Log().size();
    // Only the first send leaves a line: 2 is disabled, 3 has no message entry point and 5 is past
    // the last id, 4. The sender is 0 because the host is current here.
    TVEKSendMessageToPlugin(1, 43, nullptr);
    TVEKSendMessageToPlugin(2, 44, nullptr);
    TVEKSendMessageToPlugin(3, 45, nullptr);
    TVEKSendMessageToPlugin(5, 46, nullptr);
    EXPECT_EQ(env.host.Log().substr(before), "fx a.tvk: msg from=0 msg=43 param=0 id=1\n");
}

TEST(Dispatch, MinimalPluginIsEnabledButReceivesNothing) {
    SimHost env;
    env.AddPlugin("minimal", "a.tvk");
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    EXPECT_EQ(TVEKIsPluginEnabled(1), 1);
    // Being enabled does not imply receiving messages, and RunAs can run code only in a plugin
    // that receives them.
    EXPECT_FALSE(RunAs(1, [] {}).ran);
}

// After shutdown the table is empty and the host is current again: every
// query answers as for unknown ids.
TEST(EmptyTable, AfterShutdownEveryQueryIsHarmless) {
    SimHost env;
    env.AddPlugin("plain", "a.tvk");
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    env.host.Shutdown();
    // Counted after the shutdown, so that messages sent during it don't disturb the comparison at
    // the end.
    size_t messages = env.host.Messages().size();

    // Even the host's own record is gone, unlike in a running table, where it counts as one. The
    // current id and name still answer for the host.
    EXPECT_EQ(TVEKCountPlugins(), 0);
    EXPECT_EQ(TVEKGetMyID(), 0);
    EXPECT_STREQ(TVEKDebugGetCurrentPluginName(), "[TVEK_PLUGIN_VELKOR]");
    EXPECT_EQ(TVEKFindPluginBySignature(""), -1);
    EXPECT_EQ(TVEKFindPluginBySignature("a.tvk"), -1);
    EXPECT_EQ(TVEKFindPluginByPath(env.PathOf("a.tvk").c_str()), -1);
    EXPECT_EQ(TVEKFindPluginByPath(nullptr), -1);
    EXPECT_EQ(TVEKIsPluginEnabled(0), 0);
    EXPECT_EQ(TVEKIsPluginEnabled(1), 0);
    EXPECT_EQ(TVEKEnablePlugin(1), 0);
    // There is no result to check; the call only has to return normally for an id that no longer
    // exists.
    TVEKDisablePlugin(1);
    char name[256] = "untouched";
    TVEKGetPluginInfo(0, name, nullptr, nullptr, nullptr);
    EXPECT_STREQ(name, "untouched");
    TVEKSendMessageToPlugin(TVEK_NO_PLUGIN_ID, 5, nullptr);
    TVEKSendMessageToPlugin(0, 5, nullptr);
    EXPECT_EQ(env.host.Messages().size(), messages) << "no host record, no target";
}

}  // namespace
