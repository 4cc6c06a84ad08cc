// The user's aircraft plugins as a group, as the reload handles them: found
// in the aircraft's own plugins folder after the main folder, enabled with
// everything else, and unloaded first, in load order, at the next reload.

#include <TVEK/TVEKPlugin.h>

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace tvek_test;
using LineList = std::vector<std::string>;

constexpr float kFrame = 0.05f;

// Requests a reload and runs the frame that carries it out; returns the
// fixture lines that the reload wrote.
LineList Reload(SimHost& env) {
    const size_t mark = env.host.Log().size();
    TVEKReloadPlugins();
    env.host.RunFrames(1, kFrame);
    return LinesStartingWith(env.host.Log().substr(mark), "fx ");
}

class AircraftPlugins : public LibraryTest {
protected:
    void Install() override {
        env_.AddPlugin("plain", "main.tvk");
        env_.AddAircraftPlugin("plain", "Beta");
        env_.sim.AddFixture("plain", "Aircraft/C1/plugins/Alpha/64/lin.tvk");
        // Loose libraries of an aircraft's plugins folder are never loaded.
        env_.sim.AddFixture("plain", "Aircraft/C1/plugins/loose.tvk");
        env_.SelectUserAircraft();
    }

    std::string AircraftFolder() const { return env_.sim.Root() + "Aircraft/C1/plugins"; }
};

TEST_F(AircraftPlugins, StartUpIgnoresTheAircraftAndAReloadLoadsItsFolderPluginsLast) {
    EXPECT_EQ(TVEKCountPlugins(), 2);

    const size_t mark = env_.host.Log().size();
    Reload(env_);
    const std::string log = env_.host.Log().substr(mark);
    EXPECT_EQ(LinesStartingWith(log, "Fetching plugins for "),
              (LineList{"Fetching plugins for " + env_.Plugins(),
                        "Fetching plugins for " + AircraftFolder()}));
    ASSERT_EQ(TVEKCountPlugins(), 4);
    EXPECT_EQ(TVEKFindPluginByPath((AircraftFolder() + "/Alpha/64/lin.tvk").c_str()), 2);
    EXPECT_EQ(TVEKFindPluginByPath((AircraftFolder() + "/Beta/lin_x64/Beta.tvk").c_str()), 3);
    EXPECT_EQ(TVEKFindPluginByPath((AircraftFolder() + "/loose.tvk").c_str()), -1);
    for (int id = 1; id <= 3; ++id) EXPECT_EQ(TVEKIsPluginEnabled(id), 1) << id;
}

TEST_F(AircraftPlugins, TheNextReloadStopsTheAircraftPluginsFirstInLoadOrder) {
    Reload(env_);
    const LineList lines = Reload(env_);
    LineList stops;
    for (const std::string& line : lines)
        if (line.find(": stop ") != std::string::npos) stops.push_back(line.substr(0, line.find(':')));
    EXPECT_EQ(stops, (LineList{"fx Alpha/64/lin.tvk", "fx Beta/lin_x64/Beta.tvk", "fx main.tvk"}));
    // Loaded again: the aircraft's plugins are back behind the main ones.
    EXPECT_EQ(TVEKCountPlugins(), 4);
}

TEST_F(AircraftPlugins, AnAircraftPathWithoutSlashLoadsNoAircraftPlugins) {
    env_.host.SetUserAircraft("c1.acf", "c1.acf");
    const size_t mark = env_.host.Log().size();
    Reload(env_);
    EXPECT_EQ(LinesStartingWith(env_.host.Log().substr(mark), "Fetching plugins for "),
              LineList{"Fetching plugins for " + env_.Plugins()});
    EXPECT_EQ(TVEKCountPlugins(), 2);
}

TEST_F(AircraftPlugins, AnAircraftFolderWithOnlyLooseLibrariesWritesNothing) {
    env_.sim.Remove("Aircraft/C1/plugins/Alpha");
    env_.sim.Remove("Aircraft/C1/plugins/Beta");
    const size_t mark = env_.host.Log().size();
    Reload(env_);
    EXPECT_EQ(LinesStartingWith(env_.host.Log().substr(mark), "Fetching plugins for "),
              LineList{"Fetching plugins for " + env_.Plugins()});
}

// The group goes with the shutdown: in a new start of the library, the ids
// the aircraft's plugins had belong to main plugins, which the aircraft's
// unloading leaves alone.
TEST(AircraftPluginsAcrossStarts, AShutdownEndsTheGroup) {
    {
        SimHost env;
        env.AddPlugin("plain", "main.tvk");
        env.AddAircraftPlugin("plain", "Alpha");
        env.SelectUserAircraft();
        ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
        TVEKEventHook(3, 0, 0.0f);
        ASSERT_EQ(TVEKFindPluginBySignature("Alpha/lin_x64/Alpha.tvk"), 2);
        env.host.Shutdown();
    }
    SimHost env;
    env.AddPlugin("plain", "a.tvk");
    env.AddPlugin("plain", "b.tvk");
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    TVEKEventHook(8, 0, 0.0f);
    EXPECT_EQ(TVEKCountPlugins(), 3);
    EXPECT_EQ(TVEKIsPluginEnabled(2), 1) << "b.tvk went as the last start's aircraft plugin";
}

}  // namespace
