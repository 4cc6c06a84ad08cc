// The stand-in host is what the other tests observe the library through:
// these cases pin what it writes into the library's buffers, how it records
// calls, and what it answers where the library keeps the answer.
#include <TVEK/TVEKHost.h>
#include <TVEK/TVEKPlugin.h>
#include <TVEK/TVEKUtilities.h>

#include "TVEKStandInHost.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using tvek_host::SlotCall;
using tvek_host::StandInHost;

// Bytes placed behind each buffer and filled with '#', so that a write past the end shows up as a
// changed character.
constexpr int kGuard = 16;

// One answer of the host: answer stores the text in it, ask has it written into a buffer, and size
// is the length the host must keep to.
struct BufferCase {
    const char* name;
    int size;
    std::function<void(StandInHost&, const std::string&)> answer;
    std::function<void(StandInHost&, char*)> ask;
};

// Each answer is longer than its buffer: the host writes size - 1 bytes and a
// NUL, and nothing behind the buffer.
TEST(StandInHostTest, AnswersAreCutToTheLibrarysBuffers) {
    const BufferCase cases[] = {
        {"system path", 512, [](StandInHost& h, const std::string& t) { h.SetSystemPath(t); },
         [](StandInHost& h, char* b) { h.Hooks().getSystemPath(b); }},
        {"prefs path", 512, [](StandInHost& h, const std::string& t) { h.SetPrefsPath(t); },
         [](StandInHost& h, char* b) { h.Hooks().getPrefsPath(b); }},
        {"aircraft path", 256,
         [](StandInHost& h, const std::string& t) { h.SetUserAircraft(t, "a.acf"); },
         [](StandInHost& h, char* b) {
             // The hook fills path and file in one call, so the one not under test needs a buffer
             // of its own.
             char file[256];
             h.Hooks().getNthAircraftModel(0, b, file);
         }},
        {"aircraft file", 256,
         [](StandInHost& h, const std::string& t) { h.SetUserAircraft("/a/a.acf", t); },
         [](StandInHost& h, char* b) {
             char path[256];
             h.Hooks().getNthAircraftModel(0, path, b);
         }},
    };
    for (const BufferCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new host for each case. It is destroyed at the end of the round, which it must be,
        // since a second one cannot exist beside it.
        StandInHost host;
        // For size 512 the text has 552 characters. The buffer must then hold 511 of them and a
        // NUL at index 511, with the guard untouched from index 512 on.
        c.answer(host, std::string(c.size + 40, 'x'));
        std::vector<char> buffer(c.size + kGuard, '#');
        c.ask(host, buffer.data());
        EXPECT_EQ(std::string(buffer.data()), std::string(c.size - 1, 'x'));
        EXPECT_EQ(std::string(buffer.data() + c.size, kGuard), std::string(kGuard, '#'));
    }
}

TEST(StandInHostTest, OnlyTheUsersAircraftHasAModel) {
    StandInHost host;
    host.SetUserAircraft("/sim/Aircraft/C1/c1.acf", "c1.acf");
    // The buffers start with text so that the call for aircraft 3 is seen to empty them, not
    // merely to leave them alone.
    char path[256] = "unchanged", file[256] = "unchanged";
    host.Hooks().getNthAircraftModel(0, path, file);
    EXPECT_STREQ(path, "/sim/Aircraft/C1/c1.acf");
    EXPECT_STREQ(file, "c1.acf");
    host.Hooks().getNthAircraftModel(3, path, file);
    EXPECT_STREQ(path, "");
    EXPECT_STREQ(file, "");
}

// A fixture under its own name, because GoogleTest does not allow TEST and TEST_F in the same
// suite. The base clears the call record after startup, so a test sees only the calls it causes.
class StandInHostLibraryTest : public tvek_test::NoPluginsTest {};

TEST_F(StandInHostLibraryTest, RecordsEveryCallInOrderWithItsArguments) {
    FILE* echo = std::tmpfile();
    ASSERT_NE(echo, nullptr);
    env_.host.EchoLogTo(echo);
    const std::string logBefore = env_.host.Log();  // ClearCalls leaves the log alone

    TVEKDebugString("one\n");
    TVEKFindCommand("sim/a");
    TVEKSpeakString("pass-through");
    TVEKLoadDataFile(1, "x.sit");
    TVEKSendMessageToPlugin(TVEK_PLUGIN_VELKOR, 7, nullptr);
    TVEKDebugString("two\n");

    // The number is the slot of the hook that was called. Slot 34 is a pass-through, so its
    // arguments are not recorded and its text stays empty.
    const std::vector<SlotCall> expected = {
        {41, "\"one\n\""},
        {99, "\"sim/a\", (null), 0"},
        {34, ""},
        {114, "1, \"x.sit\""},
        {44, "0, 7, null"},
        {41, "\"two\n\""},
    };
    EXPECT_EQ(env_.host.Calls(), expected);
    EXPECT_EQ(env_.host.CallsTo(41), (std::vector<SlotCall>{expected[0], expected[5]}));
    EXPECT_EQ(env_.host.Messages(), std::vector<std::string>{"0, 7, null"});
    EXPECT_EQ(env_.host.Log(), logBefore + "one\ntwo\n");

    // The host outlives this function, so it must let go of the stream before the stream is closed
    // below.
    env_.host.EchoLogTo(nullptr);
    std::rewind(echo);
    char echoed[32] = {};
    // Two lines of four characters make 8 bytes. Reading one byte less than the array holds keeps
    // a NUL at its end.
    EXPECT_EQ(std::fread(echoed, 1, sizeof echoed - 1, echo), 8u);
    EXPECT_STREQ(echoed, "one\ntwo\n");
    std::fclose(echo);
}

TEST_F(StandInHostLibraryTest, CommandHandlesAreStablePerNameUnlessOverridden) {
    TVEKCommandRef a = TVEKFindCommand("sim/a");
    TVEKCommandRef b = TVEKFindCommand("sim/b");
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(TVEKFindCommand("sim/a"), a);

    // A set result wins even over a name that already has a handle.
    env_.host.SetResult(TVEK_STANDIN_SLOT(findCommand), 0);
    EXPECT_EQ(TVEKFindCommand("sim/a"), nullptr);
}

// The other handle slots never hand out a handle twice, not even across kinds.
TEST(StandInHostTest, HandlesAndIdsAreDistinct) {
    StandInHost host;
    TVEKHostHooks& h = host.Hooks();
    void* menu = h.createMenu(nullptr, -1, "m");
    void* instance = h.createInstance(nullptr, nullptr);
    // The hook is cast to the signature used for this call, since its declared type is a different
    // one.
    void* object = reinterpret_cast<void* (*)(const char*)>(h.loadObject)("o.obj");
    EXPECT_NE(menu, nullptr);
    EXPECT_NE(menu, instance);
    EXPECT_NE(instance, object);
    EXPECT_NE(menu, object);
    // Probe ids are small numbers counted from 1, unlike the pointers above.
    EXPECT_EQ(h.createProbe(), 1);
    EXPECT_EQ(h.createProbe(), 2);
    EXPECT_NE(h.appendMenuItem(menu, "a"), h.appendMenuItem(menu, "b"));
}

// A pass-through's result is read by an export of any signature: the
// stand-in must answer 0 both as an integer and as a float.
TEST(StandInHostTest, PassThroughsAnswerInBothResultRegisters) {
    StandInHost host;
    TVEKHostHooks& h = host.Hooks();
    // The casts take the place of exports with different signatures: one reads its result as an
    // integer, the other as a float.
    auto asInt = reinterpret_cast<int (*)(int)>(h.getLanguage);
    auto asFloat = reinterpret_cast<float (*)(float, float)>(h.mapScaleMeter);
    EXPECT_EQ(asInt(5), 0);
    EXPECT_EQ(asFloat(1.0f, 2.0f), 0.0f);

    host.SetResult(TVEK_STANDIN_SLOT(getLanguage), 3);
    host.SetFloatResult(TVEK_STANDIN_SLOT(mapScaleMeter), 2.5f);
    EXPECT_EQ(asInt(5), 3);
    EXPECT_EQ(asFloat(1.0f, 2.0f), 2.5f);
    // Pass-throughs are recorded by slot without arguments, in the order of the calls; setting a
    // result adds no entry.
    EXPECT_EQ(host.Calls(), (std::vector<SlotCall>{{40, ""}, {75, ""}, {40, ""}, {75, ""}}));
}

TEST(StandInHostTest, OneStandInAtATime) {
    // This also needs each earlier test in the process to have destroyed its host.
    EXPECT_EQ(StandInHost::Current(), nullptr);
    {
        StandInHost host;
        EXPECT_EQ(StandInHost::Current(), &host);
        // The failed constructor must leave the first host registered, which the next line checks.
        EXPECT_THROW(StandInHost second, std::logic_error);
        EXPECT_EQ(StandInHost::Current(), &host);
    }
    EXPECT_EQ(StandInHost::Current(), nullptr);
}

}  // namespace
