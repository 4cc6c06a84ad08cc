// Features and error reporting: per-plugin feature values, the feature
// table, and error callbacks.

#include <TVEK/TVEKHost.h>
#include <TVEK/TVEKPlugin.h>

#include "TVEKStandInHost.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace tvek_test;

// The same text is expected from TVEKIsFeatureEnabled as well, although it names only
// TVEKEnableFeature.
constexpr const char* kIllegalName = "Illegal feature name passed to TVEKEnableFeature";
// The order matters: ValueCase::feature is an index into this array, and the enumeration test
// expects the names in this sequence.
const char* const kFeatures[] = {"TVEK_WANTS_REFLECTIONS", "TVEK_USE_NATIVE_PATHS",
                                 "TVEK_USE_NATIVE_WIDGET_WINDOWS"};

// What the test's error callback received, and who was current then.
struct Report {
    std::string message;
    int current;
    bool operator==(const Report&) const = default;
};
// Global because an error callback gets only the message and no reference constant through which a
// test could pass its own list.
std::vector<Report> gReports;
void CollectError(const char* message) { gReports.push_back({message, TVEKGetMyID()}); }

void PrintTo(const Report& r, std::ostream* out) { *out << r.current << ": " << r.message; }

// a.tvk (1) and b.tvk (2).
class Features : public LibraryTest {
protected:
    void SetUp() override {
        // The list outlives each test, so reports from an earlier one must be dropped first.
        gReports.clear();
        LibraryTest::SetUp();
    }
    // Asks as the given plugin, since the query answers for whoever is current. The -99 is a value
    // no test stores, so it shows up if the code never ran.
    int ValueOf(int plugin, const char* feature) {
        int value = -99;
        EXPECT_TRUE(RunAs(plugin, [&] { value = TVEKIsFeatureEnabled(feature); }).ran);
        return value;
    }
};

struct NameCase {
    const char* name;
    // The exact return value expected from TVEKHasFeature, 1 or 0.
    int known;
};
void PrintTo(const NameCase& c, std::ostream* out) { *out << '"' << c.name << '"'; }

class FeatureNames : public Features, public testing::WithParamInterface<NameCase> {};

TEST_P(FeatureNames, AreMatchedExactly) {
    const NameCase& c = GetParam();
    EXPECT_EQ(TVEKHasFeature(c.name), c.known);
    int fromPlugin = -1;
    RunAs(1, [&] { fromPlugin = TVEKHasFeature(c.name); });
    EXPECT_EQ(fromPlugin, c.known) << "the same for every caller";
}

// The names expected to fail are near misses: wrong case, a trailing space, a mere prefix and the
// empty string.
INSTANTIATE_TEST_SUITE_P(Table, FeatureNames,
                         testing::Values(NameCase{"TVEK_WANTS_REFLECTIONS", 1},
                                         NameCase{"TVEK_USE_NATIVE_PATHS", 1},
                                         NameCase{"TVEK_USE_NATIVE_WIDGET_WINDOWS", 1},
                                         NameCase{"tvek_use_native_paths", 0},
                                         NameCase{"TVEK_USE_NATIVE_PATHS ", 0},
                                         NameCase{"TVEK_USE_NATIVE", 0},
                                         NameCase{"", 0}));

TEST_F(Features, EnumerationGivesTheTableInOrder) {
    // The reference constant comes back unchanged: the callback writes into it.
    std::vector<std::string> names;
    TVEKEnumerateFeatures(
        [](const char* name, void* ref) {
            auto* seen = static_cast<std::vector<std::string>*>(ref);
            seen->push_back(name);
        },
        &names);
    EXPECT_EQ(names, (std::vector<std::string>{kFeatures[0], kFeatures[1], kFeatures[2]}));
}

// A value is stored exactly as given, for the calling plugin only.
struct ValueCase {
    int feature;
    int value;
};
void PrintTo(const ValueCase& c, std::ostream* out) {
    *out << kFeatures[c.feature] << "=" << c.value;
}

class FeatureValues : public Features, public testing::WithParamInterface<ValueCase> {};

TEST_P(FeatureValues, RoundTripForTheCallingPluginOnly) {
    const ValueCase& c = GetParam();
    const char* name = kFeatures[c.feature];
    for (const char* feature : kFeatures) EXPECT_EQ(ValueOf(1, feature), 0) << "off at start";
    ASSERT_TRUE(RunAs(1, [&] { TVEKEnableFeature(name, c.value); }).ran);
    // Checks all three features, so a write to the wrong one is noticed: ValueCase{1, 7} must read
    // back as 0, 7, 0.
    for (int f = 0; f < 3; ++f)
        EXPECT_EQ(ValueOf(1, kFeatures[f]), f == c.feature ? c.value : 0) << kFeatures[f];
    EXPECT_EQ(ValueOf(2, name), 0) << "another plugin";
    // Called outside RunAs, so this reads the host's own value.
    EXPECT_EQ(TVEKIsFeatureEnabled(name), 0) << "the host";
}

// 7 and -1 show that a value is not reduced to 0 or 1 on the way.
INSTANTIATE_TEST_SUITE_P(Table, FeatureValues,
                         testing::Values(ValueCase{1, 7}, ValueCase{0, -1}, ValueCase{2, 1},
                                         ValueCase{1, 1}));

TEST_F(Features, TurningAFeatureOffStoresZero) {
    RunAs(1, [] {
        TVEKEnableFeature("TVEK_USE_NATIVE_PATHS", 7);
        TVEKEnableFeature("TVEK_USE_NATIVE_PATHS", 0);
    });
    EXPECT_EQ(ValueOf(1, "TVEK_USE_NATIVE_PATHS"), 0);
}

// The reverse direction of the separation: a value set by the host must not appear in a plugin.
TEST_F(Features, TheHostHasItsOwnValues) {
    TVEKEnableFeature("TVEK_WANTS_REFLECTIONS", 3);
    EXPECT_EQ(TVEKIsFeatureEnabled("TVEK_WANTS_REFLECTIONS"), 3);
    EXPECT_EQ(ValueOf(1, "TVEK_WANTS_REFLECTIONS"), 0);
}

TEST_F(Features, UnknownNameIsReportedToTheCallingPluginsCallback) {
    // Starts at a value the query does not return here, so the later check for 0 proves that the
    // call assigned it.
    int isResult = -5;
    ASSERT_TRUE(RunAs(1, [&] {
                    TVEKSetErrorCallback(CollectError);
                    isResult = TVEKIsFeatureEnabled("TVEK_NO_SUCH_FEATURE");
                    // A wrong-case name is treated like an unknown one: it gives the second report
                    // and leaves the real feature at 0.
                    TVEKEnableFeature("tvek_use_native_paths", 1);
                }).ran);
    EXPECT_EQ(isResult, 0);
    EXPECT_EQ(gReports, (std::vector<Report>{{kIllegalName, 1}, {kIllegalName, 1}}));
    for (const char* feature : kFeatures) EXPECT_EQ(ValueOf(1, feature), 0) << "nothing changed";

    // Another plugin's misuse, and the host's, reach nobody.
    gReports.clear();
    // Plugin 2 and the host have installed no callback, and the one of plugin 1 must not step in
    // for them.
    RunAs(2, [] { TVEKEnableFeature("TVEK_NO_SUCH_FEATURE", 1); });
    TVEKEnableFeature("TVEK_NO_SUCH_FEATURE", 1);
    EXPECT_EQ(TVEKIsFeatureEnabled("TVEK_NO_SUCH_FEATURE"), 0);
    EXPECT_TRUE(gReports.empty());
}

TEST_F(Features, UnknownNameWithoutCallbackReportsNothingAnywhere) {
    // Both sizes are taken before the misuse and must not grow, so a missing callback must not
    // fall back to the log or to any other host call.
    size_t log = env_.host.Log().size();
    size_t calls = env_.host.Calls().size();
    int result = -5;
    RunAs(1, [&] {
        result = TVEKIsFeatureEnabled("TVEK_NO_SUCH_FEATURE");
        TVEKEnableFeature("TVEK_NO_SUCH_FEATURE", 1);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(env_.host.Log().size(), log);
    EXPECT_EQ(env_.host.Calls().size(), calls) << "no slot called";
}

// Two identical misuses, one before and one after the callback is cleared, must leave exactly one
// report.
TEST_F(Features, NullCallbackTurnsReportsOff) {
    RunAs(1, [] {
        TVEKSetErrorCallback(CollectError);
        TVEKEnableFeature("bad", 1);
        TVEKSetErrorCallback(nullptr);
        TVEKEnableFeature("bad", 1);
    });
    EXPECT_EQ(gReports, (std::vector<Report>{{kIllegalName, 1}}));
}

// Of the three misuses only the middle one is reported, with current id 0: the first comes before
// the callback is installed and the last belongs to plugin 1, which has none.
TEST_F(Features, TheHostRecordHasItsOwnCallback) {
    TVEKEnableFeature("bad", 1);  // none installed yet
    TVEKSetErrorCallback(CollectError);
    TVEKEnableFeature("bad", 1);
    RunAs(1, [] { TVEKEnableFeature("bad", 1); });
    EXPECT_EQ(gReports, (std::vector<Report>{{kIllegalName, 0}})) << "not for a plugin's misuse";
}

// The plugin's own callback in its own library is called with the message.
TEST(ErrorCallback, PluginCallbackReceivesTheMessage) {
    SimHost env;
    env.AddPlugin("errcb", "a.tvk");
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    size_t at = env.host.Log().size();
    RunAs(1, [] { TVEKIsFeatureEnabled("bad"); });
    // Compares everything logged since `at`, so the callback must run exactly once and nothing
    // else may be written.
    EXPECT_EQ(env.host.Log().substr(at), "fx a.tvk: error " + std::string(kIllegalName) + "\n");
}

TEST(EmptyTableFeatures, OperationsOnTheCurrentPluginAreHarmless) {
    SimHost env;
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    // After this no record is left to hold values or a callback: reads give 0 and the write of 1
    // is dropped.
    env.host.Shutdown();
    EXPECT_EQ(TVEKIsFeatureEnabled("TVEK_USE_NATIVE_PATHS"), 0);
    TVEKEnableFeature("TVEK_USE_NATIVE_PATHS", 1);
    EXPECT_EQ(TVEKIsFeatureEnabled("TVEK_USE_NATIVE_PATHS"), 0);
    TVEKEnableFeature("bad", 1);
    EXPECT_EQ(TVEKIsFeatureEnabled("bad"), 0);
    TVEKSetErrorCallback(CollectError);
    // The table of names does not depend on any plugin record, so a known name is still found.
    EXPECT_EQ(TVEKHasFeature("TVEK_USE_NATIVE_PATHS"), 1);
}

}  // namespace
