// Terrain probes: host probe numbers are reused lowest first and never
// destroyed; a probe answers 1 without asking the host for anything it cannot
// probe; the host fills the plugin's own result record. And the magnetic
// variation that stands beside them.

#include <TVEK/TVEKHost.h>
#include <TVEK/TVEKNavigation.h>
#include <TVEK/TVEKPlugin.h>
#include <TVEK/TVEKScenery.h>

#include "TVEKStandInHost.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace tvek_test;
using tvek_host::FormatArg;
using tvek_host::SlotCall;
using tvek_host::StandInHost;

// Slot numbers that pick the create and probe calls out of the host's call record.
constexpr int kSlotCreateProbe = TVEK_STANDIN_SLOT(createProbe);
constexpr int kSlotProbe = TVEK_STANDIN_SLOT(probeTerrainXYZ);

class Probes : public LibraryTest {
protected:
    void Install() override { env_.AddPlugin("plain", "a.tvk"); }
    void SetUp() override {
        // A fatal failure in the base SetUp returns only from that function; the macro makes this
        // one return too.
        ASSERT_NO_FATAL_FAILURE(LibraryTest::SetUp());
        // Forgets calls made during start-up, so the counts below start from zero in each test.
        env_.host.ClearCalls();
    }

    // Counts host probes made since the last ClearCalls, not probes the plugin holds.
    size_t HostProbesMade() const { return env_.host.CallsTo(kSlotCreateProbe).size(); }

    // The host probe number that the probe is bound to, as slot 104 sees it.
    int BoundNumber(TVEKProbeRef probe) {
        // structSize must be set before probing: a record announcing another size is answered with
        // an error, as the Size40 case shows.
        TVEKProbeInfo_t info{};
        info.structSize = sizeof info;
        const size_t before = env_.host.CallsTo(kSlotProbe).size();
        EXPECT_EQ(TVEKProbeTerrainXYZ(probe, 0.0f, 0.0f, 0.0f, &info), TVEK_PROBE_HIT);
        const std::vector<SlotCall> calls = env_.host.CallsTo(kSlotProbe);
        // The probe must add exactly one host call. Otherwise the last recorded call could belong
        // to an earlier probe, and -1 matches no expected number.
        if (calls.size() != before + 1) return -1;
        // The number is the text before the first comma: "2, [0, 0, 0], ..." gives 2.
        return std::stoi(calls.back().args.substr(0, calls.back().args.find(',')));
    }
};

TEST_F(Probes, HostProbeNumbersAreReusedLowestFirst) {
    TVEKProbeRef first = TVEKCreateProbe(TVEK_PROBE_VERTICAL);
    TVEKProbeRef second = TVEKCreateProbe(TVEK_PROBE_VERTICAL);
    TVEKProbeRef third = TVEKCreateProbe(TVEK_PROBE_VERTICAL);
    EXPECT_EQ(HostProbesMade(), 3u);
    EXPECT_EQ(BoundNumber(second), 2);
    // Number 3 is released before 1 while 2 stays held, so handing numbers back in order of
    // release would give 3 first and fail below.
    TVEKDestroyProbe(third);
    TVEKDestroyProbe(first);

    TVEKProbeRef again1 = TVEKCreateProbe(TVEK_PROBE_VERTICAL);
    TVEKProbeRef again3 = TVEKCreateProbe(TVEK_PROBE_VERTICAL);
    EXPECT_EQ(HostProbesMade(), 3u) << "no host probe while numbers are free";
    EXPECT_EQ(BoundNumber(again1), 1);
    EXPECT_EQ(BoundNumber(again3), 3);
    // 1, 2 and 3 are all held again, so this create has to ask the host for a fourth.
    TVEKProbeRef fresh = TVEKCreateProbe(TVEK_PROBE_VERTICAL);
    EXPECT_EQ(HostProbesMade(), 4u);
    EXPECT_EQ(BoundNumber(fresh), 4);
    for (TVEKProbeRef probe : {second, again1, again3, fresh}) TVEKDestroyProbe(probe);
}

TEST_F(Probes, DestroyingTwiceFreesTheNumberOnce) {
    TVEKProbeRef probe = TVEKCreateProbe(TVEK_PROBE_VERTICAL);
    TVEKDestroyProbe(probe);
    // If this freed number 1 a second time, a and b would both be bound to 1 and the host would
    // have made one probe instead of two.
    TVEKDestroyProbe(probe);
    TVEKProbeRef a = TVEKCreateProbe(TVEK_PROBE_VERTICAL);
    TVEKProbeRef b = TVEKCreateProbe(TVEK_PROBE_VERTICAL);
    EXPECT_EQ(HostProbesMade(), 2u);
    EXPECT_EQ(BoundNumber(a), 1);
    EXPECT_EQ(BoundNumber(b), 2);
    TVEKDestroyProbe(a);
    TVEKDestroyProbe(b);
}

TEST_F(Probes, AHitFillsThePluginsRecordFromTheHost) {
    TVEKProbeRef probe = TVEKCreateProbe(TVEK_PROBE_VERTICAL);
    TVEKProbeInfo_t info{};
    info.structSize = sizeof info;
    EXPECT_EQ(TVEKProbeTerrainXYZ(probe, 250.0f, 900.0f, -300.0f, &info), TVEK_PROBE_HIT);

    const std::vector<SlotCall> calls = env_.host.CallsTo(kSlotProbe);
    // Fatal on a mismatch, because calls[0] is read next.
    ASSERT_EQ(calls.size(), 1u);
    // Comparing the formatted addresses shows that the host writes straight into info, not into a
    // copy that is moved over afterwards.
    EXPECT_EQ(calls[0].args, "1, [250, 900, -300], " + FormatArg(info.location) + ", " +
                                 FormatArg(info.normal) + ", " + FormatArg(info.velocity) + ", " +
                                 FormatArg(static_cast<const void*>(&info.isWater)))
        << "pointers into the plugin's own record";
    const float ground = StandInHost::TerrainHeight(250.0f, -300.0f);
    EXPECT_FLOAT_EQ(info.location[0], 250.0f);
    EXPECT_FLOAT_EQ(info.location[1], ground);
    EXPECT_FLOAT_EQ(info.location[2], -300.0f);
    EXPECT_GT(info.normal[1], 0.0f);
    // Water means ground strictly below the water level; ground exactly at the level counts as
    // dry.
    EXPECT_EQ(info.isWater, ground < StandInHost::kWaterLevel ? 1 : 0);
    // The probe leaves the size as the plugin set it. The 44 also ties sizeof the record to the
    // literal used in the case table.
    EXPECT_EQ(info.structSize, 44);
    TVEKDestroyProbe(probe);
}

// Each case probes with one thing wrong, or with the host finding nothing.
struct AnswerCase {
    // Becomes the suffix of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    TVEKProbeType type;
    int structSize;
    float x;
    // Returns the handle to probe with. A function that returns a different handle must destroy
    // live itself, since the test then no longer does.
    std::function<TVEKProbeRef(TVEKProbeRef live)> handle;  // from the live probe
    bool nullInfo;
    TVEKProbeResult result;
    bool hostAsked;
};

// gtest would otherwise print the struct's bytes, padding included.
void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.name; }

class ProbeAnswers : public Probes, public testing::WithParamInterface<AnswerCase> {};

// A non-null address that did not come from TVEKCreateProbe.
int gNotAProbe[3] = {0, 7, 0};

TEST_P(ProbeAnswers, OneWithoutAskingTheHostForWhatCannotBeProbed) {
    const AnswerCase& c = GetParam();
    TVEKProbeRef live = TVEKCreateProbe(c.type);
    TVEKProbeRef probe = c.handle(live);
    TVEKProbeInfo_t info{};
    info.structSize = c.structSize;
    // A marker value: if a refused probe wrote a location, the 42 would be gone.
    info.location[0] = 42.0f;
    EXPECT_EQ(TVEKProbeTerrainXYZ(probe, c.x, 10.0f, 0.0f, c.nullInfo ? nullptr : &info), c.result);
    EXPECT_EQ(env_.host.CallsTo(kSlotProbe).size(), c.hostAsked ? 1u : 0u);
    if (!c.hostAsked) EXPECT_EQ(info.location[0], 42.0f) << "the record is left as it was";
    // A handle from Destroyed still equals live, so that case destroys it twice, which frees its
    // number only once.
    if (probe == live) TVEKDestroyProbe(live);
}

TVEKProbeRef Same(TVEKProbeRef live) { return live; }
TVEKProbeRef Destroyed(TVEKProbeRef live) {
    TVEKDestroyProbe(live);
    return live;
}
TVEKProbeRef Made(TVEKProbeRef live) {
    TVEKDestroyProbe(live);
    return gNotAProbe;
}

constexpr float kInside = 250.0f;
// Twice the terrain's extent lies off the terrain, so the host is asked and finds nothing. The
// other cases stay inside, where a valid probe would hit.
constexpr float kOutside = 2 * StandInHost::kTerrainExtent;

INSTANTIATE_TEST_SUITE_P(
    Probes, ProbeAnswers,
    testing::Values(AnswerCase{"Missed", 0, 44, kOutside, Same, false, TVEK_PROBE_MISSED, true},
                    AnswerCase{"TypeOne", 1, 44, kInside, Same, false, TVEK_PROBE_ERROR, false},
                    AnswerCase{"Size40", 0, 40, kInside, Same, false, TVEK_PROBE_ERROR, false},
                    AnswerCase{"NullRecord", 0, 44, kInside, Same, true, TVEK_PROBE_ERROR, false},
                    AnswerCase{"DestroyedProbe", 0, 44, kInside, Destroyed, false,
                               TVEK_PROBE_ERROR, false},
                    AnswerCase{"NeverAProbe", 0, 44, kInside, Made, false, TVEK_PROBE_ERROR,
                               false},
                    AnswerCase{"NullProbe", 0, 44, kInside,
                               [](TVEKProbeRef live) {
                                   TVEKDestroyProbe(live);
                                   return TVEKProbeRef{};
                               },
                               false, TVEK_PROBE_ERROR, false}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return info.param.name; });

// An aircraft plugin's probes go with it; the main plugin's stay bound.
TEST(ProbeCleanup, UnloadingAPluginFreesItsProbesNumbersAndOnlyThose) {
    SimHost env;
    env.AddPlugin("plain", "main.tvk");
    env.AddAircraftPlugin("plain", "Alpha");
    env.SelectUserAircraft();
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    // Event 3 with parameter 0 loads the user's aircraft, which brings in its plugin as id 2;
    // Initialize alone loads just the main one.
    TVEKEventHook(3, 0, 1.0f);
    ASSERT_EQ(TVEKIsPluginEnabled(2), 1);

    TVEKProbeRef mains = nullptr;
    // Created from inside plugin 1, so the probe belongs to it and takes number 1.
    ASSERT_TRUE(RunAs(1, [&] { mains = TVEKCreateProbe(TVEK_PROBE_VERTICAL); }).ran);
    // The aircraft's plugin takes numbers 2 and 3 and drops both handles, so nothing but its
    // unload can free them.
    ASSERT_TRUE(RunAs(2, [] {
                    TVEKCreateProbe(TVEK_PROBE_VERTICAL);
                    TVEKCreateProbe(TVEK_PROBE_VERTICAL);
                }).ran);
    TVEKDisablePlugin(1);  // disabling leaves probes alone
    // Event 8 with parameter 0 unloads the user's aircraft and its plugin.
    TVEKEventHook(8, 0, 1.0f);
    // Cleared after the unload, so that the check for no new host probes covers just the two
    // creates below.
    env.host.ClearCalls();

    TVEKProbeRef two = TVEKCreateProbe(TVEK_PROBE_VERTICAL);
    TVEKProbeRef three = TVEKCreateProbe(TVEK_PROBE_VERTICAL);
    EXPECT_TRUE(env.host.CallsTo(kSlotCreateProbe).empty()) << "the aircraft's numbers are free";
    TVEKProbeInfo_t info{};
    info.structSize = sizeof info;
    for (TVEKProbeRef probe : {mains, two, three})
        EXPECT_EQ(TVEKProbeTerrainXYZ(probe, 0.0f, 0.0f, 0.0f, &info), TVEK_PROBE_HIT);
    std::vector<std::string> numbers;
    for (const SlotCall& call : env.host.CallsTo(kSlotProbe))
        numbers.push_back(call.args.substr(0, call.args.find(',')));
    // Had the disable or the unload freed the main plugin's number, two would have been bound to 1
    // and the list would start "1", "1".
    EXPECT_EQ(numbers, (std::vector<std::string>{"1", "2", "3"}));
    TVEKDestroyProbe(two);
    TVEKDestroyProbe(three);
}

TEST(MagneticVariation, ReachesItsSlotAsTwoFloatsAndReturnsTheHostsFloat) {
    SimHost env;
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    // -3.5 is exact in binary, as are 47.25 and -122.5 below, so narrowing to float loses nothing
    // and plain equality holds.
    env.host.SetFloatResult(TVEK_STANDIN_SLOT(getMagneticVariation), -3.5f);
    env.host.ClearCalls();
    EXPECT_EQ(TVEKGetMagneticVariation(47.25, -122.5), -3.5f);
    // Comparing the whole list also checks that the host was asked exactly once, with the
    // arguments in the order given.
    EXPECT_EQ(env.host.CallsTo(TVEK_STANDIN_SLOT(getMagneticVariation)),
              (std::vector<SlotCall>{{TVEK_STANDIN_SLOT(getMagneticVariation), "47.25, -122.5"}}));
}

}  // namespace
