// Key emulation and key names: key presses and keystrokes reach the host as
// given, emulated buttons are announced on press and release and handed to
// the host once per frame while held, and every virtual key code has a name.

#include <TVEK/TVEKHost.h>
#include <TVEK/TVEKPlugin.h>
#include <TVEK/TVEKUtilities.h>

#include "TVEKStandInHost.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace tvek_test;
using tvek_host::SlotCall;

// Checks the library's key and button emulation and its key names. Buttons carry state: a press
// appends its id to one list shared by the plugins, a release removes the first match, and event 0
// hands the list to the host. A recorded buttonAction call reads as the ids, then 0 for press or 1
// for release, then a flag that is 0 in the first announcement and 1 in the second. A repeat looks
// just like the second announcement of a press, so tests clear the recorded calls before they
// start a frame.
constexpr int kSlotButtons = TVEK_STANDIN_SLOT(buttonAction);
constexpr int kSlotReloadDialog = TVEK_STANDIN_SLOT(showReloadDialog);

using Texts = std::vector<std::string>;

// The argument texts of the slot 36 calls since the last ClearCalls.
Texts ButtonCalls(const tvek_host::StandInHost& host) {
    Texts args;
    for (const SlotCall& call : host.CallsTo(kSlotButtons)) args.push_back(call.args);
    return args;
}

class KeysTest : public LibraryTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LibraryTest::SetUp());
        env_.host.ClearCalls();
    }
    // One frame's start: the event that repeats the held buttons.
    void FrameStart() { TVEKEventHook(0, 0, 1.0f); }
};

// ---- Keys and keystrokes -------------------------------------------------------

struct KeyProbe {
    // Holds the last call as a tag, 33 or 35, followed by the arguments received, so one
    // comparison covers which probe ran and what it got.
    std::vector<std::intptr_t> args;
};
// Global because the hooks are plain function pointers, which cannot carry captured state.
KeyProbe gKeyProbe;

void ProbeKeyPress(int keyType, int key) { gKeyProbe.args = {33, keyType, key}; }
void ProbeKeyStroke(int keystroke) { gKeyProbe.args = {35, keystroke}; }

TEST(KeyEmulation, KeyPressAndKeystrokeReachTheirSlotsUnchanged) {
    SimHost env;
    env.host.Hooks().simulateKeyPress = reinterpret_cast<TVEKHostPassThrough_f>(&ProbeKeyPress);
    env.host.Hooks().commandKeyStroke = reinterpret_cast<TVEKHostPassThrough_f>(&ProbeKeyStroke);
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);

    TVEKSimulateKeyPress(-3, 0x7fffffff);
    EXPECT_EQ(gKeyProbe.args, (std::vector<std::intptr_t>{33, -3, 0x7fffffff}));
    TVEKCommandKeyStroke(-12345);
    EXPECT_EQ(gKeyProbe.args, (std::vector<std::intptr_t>{35, -12345}));
}

// ---- Buttons ---------------------------------------------------------------------

TEST_F(KeysTest, PressAndReleaseAreEachAnnouncedTwice) {
    TVEKCommandButtonPress(5);
    EXPECT_EQ(ButtonCalls(env_.host), (Texts{"[5], 0, 0", "[5], 0, 1"}));
    env_.host.ClearCalls();
    TVEKCommandButtonRelease(5);
    EXPECT_EQ(ButtonCalls(env_.host), (Texts{"[5], 1, 0", "[5], 1, 1"}));
    env_.host.ClearCalls();
    FrameStart();
    EXPECT_EQ(ButtonCalls(env_.host), Texts{}) << "a released button is not repeated";
}

TEST_F(KeysTest, ReleasingAButtonThatIsNotHeldStillReachesTheHost) {
    TVEKCommandButtonPress(4);
    env_.host.ClearCalls();
    TVEKCommandButtonRelease(9);
    EXPECT_EQ(ButtonCalls(env_.host), (Texts{"[9], 1, 0", "[9], 1, 1"}));
    env_.host.ClearCalls();
    FrameStart();
    EXPECT_EQ(ButtonCalls(env_.host), Texts{"[4], 0, 1"});
}

// A sequence of presses (positive ids) and releases (negative ids), then the
// list that every following frame hands to the host; none: no call at all.
struct HeldCase {
    const char* name;
    std::vector<int> actions;
    // Null stands for no call at all, which is not the same as a call with an empty list.
    const char* repeated;
};

// GoogleTest finds this overload when it prints a parameter; without it the struct would be shown
// as raw bytes.
void PrintTo(const HeldCase& c, std::ostream* out) { *out << c.name; }

class HeldButtons : public testing::TestWithParam<HeldCase> {};

TEST_P(HeldButtons, EachFrameRepeatsTheHeldButtonsInPressOrder) {
    SimHost env;
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    const HeldCase& c = GetParam();
    for (int action : c.actions) {
        if (action > 0) TVEKCommandButtonPress(action);
        else TVEKCommandButtonRelease(-action);
    }
    env.host.ClearCalls();
    env.host.RunFrames(3, 0.05f);
    const Texts expected = c.repeated ? Texts(3, std::string(c.repeated) + ", 0, 1") : Texts{};
    EXPECT_EQ(ButtonCalls(env.host), expected) << "one call per frame, at event 0 only";
}

// With {5, 7, 5, -5} the list is 5, 7, 5 and the release takes the earlier 5, which leaves 7, 5.
// Equal ids are not merged, so {5, 5, -5} still holds one 5.
INSTANTIATE_TEST_SUITE_P(
    Sequences, HeldButtons,
    testing::Values(HeldCase{"NothingPressed", {}, nullptr},
                    HeldCase{"PressedThenReleased", {5, -5}, nullptr},
                    HeldCase{"PressOrderNotIdOrder", {3, 1, 2}, "[3, 1, 2]"},
                    HeldCase{"ReleaseOfTheFirstKeepsTheSecond", {5, 7, -5}, "[7]"},
                    HeldCase{"TwoPressesNeedTwoReleases", {5, 5, -5}, "[5]"},
                    HeldCase{"ReleaseTakesTheFirstOccurrence", {5, 7, 5, -5}, "[7, 5]"},
                    HeldCase{"ReleaseOfAnotherIdChangesNothing", {4, -9}, "[4]"},
                    HeldCase{"AllReleasedInAnyOrder", {1, 2, 3, -2, -3, -1}, nullptr}),
    [](const testing::TestParamInfo<HeldCase>& info) { return std::string(info.param.name); });

TEST_F(KeysTest, NegativeButtonIdsAreHeldAndReleasedLikeOthers) {
    TVEKCommandButtonPress(-2);
    TVEKCommandButtonPress(6);
    env_.host.ClearCalls();
    FrameStart();
    EXPECT_EQ(ButtonCalls(env_.host), Texts{"[-2, 6], 0, 1"});
    TVEKCommandButtonRelease(-2);
    env_.host.ClearCalls();
    FrameStart();
    EXPECT_EQ(ButtonCalls(env_.host), Texts{"[6], 0, 1"});
}

// The lists end at the first 0, so a held 0 would hide every button held
// after it; the host is still told of its press and release.
TEST_F(KeysTest, ButtonZeroIsAnnouncedButNotHeld) {
    TVEKCommandButtonPress(0);
    TVEKCommandButtonPress(7);
    EXPECT_EQ(ButtonCalls(env_.host), (Texts{"[], 0, 0", "[], 0, 1", "[7], 0, 0", "[7], 0, 1"}));
    env_.host.ClearCalls();
    FrameStart();
    EXPECT_EQ(ButtonCalls(env_.host), Texts{"[7], 0, 1"});
    TVEKCommandButtonRelease(0);
    env_.host.ClearCalls();
    FrameStart();
    EXPECT_EQ(ButtonCalls(env_.host), Texts{"[7], 0, 1"});
}

TEST_F(KeysTest, OnlyTheFrameStartEventRepeats) {
    TVEKCommandButtonPress(5);
    env_.host.ClearCalls();
    for (int event = 1; event <= 16; ++event) TVEKEventHook(event, 0, 1.0f);
    TVEKEventHook(-1, 0, 1.0f);
    EXPECT_EQ(ButtonCalls(env_.host), Texts{});
}

TEST_F(KeysTest, ButtonsAreSharedByAllPlugins) {
    ASSERT_TRUE(RunAs(1, [] { TVEKCommandButtonPress(5); }).ran);
    ASSERT_TRUE(RunAs(2, [] { TVEKCommandButtonPress(6); }).ran);
    ASSERT_TRUE(RunAs(2, [] { TVEKCommandButtonRelease(5); }).ran);
    env_.host.ClearCalls();
    FrameStart();
    EXPECT_EQ(ButtonCalls(env_.host), Texts{"[6], 0, 1"}) << "any plugin may release";
}

// The repeat comes before the flight loop pass of the same event, whose end
// carries out a requested reload; the reload, which unloads the plugin that
// pressed the button, releases nothing.
TEST_F(KeysTest, RepeatPrecedesTheFlightLoopsAndOutlivesThePressingPlugin) {
    ASSERT_TRUE(RunAs(1, [] {
        TVEKCommandButtonPress(5);
        TVEKReloadPlugins();
    }).ran);
    env_.host.ClearCalls();
    FrameStart();
    std::vector<int> order;
    for (const SlotCall& call : env_.host.Calls())
        if (call.slot == kSlotButtons || call.slot == kSlotReloadDialog) order.push_back(call.slot);
    ASSERT_EQ(order, (std::vector<int>{kSlotButtons, kSlotReloadDialog}));
    EXPECT_EQ(ButtonCalls(env_.host), Texts{"[5], 0, 1"});

    env_.host.ClearCalls();
    FrameStart();
    EXPECT_EQ(ButtonCalls(env_.host), Texts{"[5], 0, 1"});
}

// The host may act on a held button by running plugin code that presses or
// releases buttons while the frame's list is still in its hands.
TEST_F(KeysTest, PressesAndReleasesDuringTheRepeatTakeEffect) {
    TVEKCommandButtonPress(5);
    TVEKCommandButtonPress(6);
    bool nested = false;
    env_.host.OnCall([&](const SlotCall& call) {
        if (call.slot != kSlotButtons || nested || call.args != "[5, 6], 0, 1") return;
        nested = true;
        for (int id = 10; id < 30; ++id) TVEKCommandButtonPress(id);  // enough to regrow storage
        for (int id = 10; id < 30; ++id)
            if (id != 20) TVEKCommandButtonRelease(id);
        TVEKCommandButtonRelease(5);
        nested = false;
    });
    env_.host.ClearCalls();
    FrameStart();
    env_.host.OnCall(nullptr);
    env_.host.ClearCalls();
    FrameStart();
    EXPECT_EQ(ButtonCalls(env_.host), Texts{"[6, 20], 0, 1"});
}

// ---- Key names ---------------------------------------------------------------------

struct KeyNameCase {
    int code;
    const char* name;
};

void PrintTo(const KeyNameCase& c, std::ostream* out) { *out << c.code << " -> " << c.name; }

class KeyName : public testing::TestWithParam<KeyNameCase> {};

TEST_P(KeyName, IsTheRowOfTheCode) {
    const KeyNameCase& c = GetParam();
    // Where char is signed, codes from 0x80 up turn negative, as 0x87 becomes -121. They must
    // still find their row, in this case F24.
    EXPECT_STREQ(TVEKGetVirtualKeyDescription(static_cast<char>(c.code)), c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Samples, KeyName,
    testing::Values(KeyNameCase{0x41, "A"}, KeyNameCase{0x5A, "Z"}, KeyNameCase{0x30, "0"},
                    KeyNameCase{0x70, "F1"}, KeyNameCase{0x87, "F24"},
                    KeyNameCase{0xBC, "Numpad-Enter"}, KeyNameCase{0xBB, "Enter"},
                    KeyNameCase{0x08, "Backspace"}, KeyNameCase{0x21, "Page Up"},
                    KeyNameCase{0x60, "Numpad-0"}, KeyNameCase{0x6D, "Numpad--"},
                    KeyNameCase{0xB4, "'"}, KeyNameCase{0xB6, "\\"}, KeyNameCase{0xBA, "`"},
                    KeyNameCase{0xBD, "Numpad-="},
                    // Codes without a row, also around the ends of each range.
                    KeyNameCase{0x6C, "Unknown"}, KeyNameCase{0x00, "Unknown"},
                    KeyNameCase{0x07, "Unknown"}, KeyNameCase{0x3A, "Unknown"},
                    KeyNameCase{0x40, "Unknown"}, KeyNameCase{0x5B, "Unknown"},
                    KeyNameCase{0x88, "Unknown"}, KeyNameCase{0xAF, "Unknown"},
                    KeyNameCase{0xBE, "Unknown"}, KeyNameCase{0xFF, "Unknown"}),
    [](const testing::TestParamInfo<KeyNameCase>& info) {
        // GoogleTest allows only letters, digits and underscores in a test name, so a key name
        // such as Numpad-- cannot serve. The code 0x6D gives x6D, which with its terminator fits
        // well within eight bytes.
        char name[8];
        std::snprintf(name, sizeof name, "x%02X", info.param.code);
        return std::string(name);
    });

// The names the key codes must have, from the ranges the keyboard defines.
std::map<int, std::string> ExpectedKeyNames() {
    // These 40 rows follow no formula. 0x6C is missing between 0x6B and 0x6D and is therefore
    // expected to be Unknown.
    std::map<int, std::string> names = {
        {0x08, "Backspace"}, {0x09, "Tab"},      {0x0C, "Clear"},     {0x0D, "Return"},
        {0x1B, "Escape"},    {0x20, "Space"},    {0x21, "Page Up"},   {0x22, "Page Down"},
        {0x23, "End"},       {0x24, "Home"},     {0x25, "Left"},      {0x26, "Up"},
        {0x27, "Right"},     {0x28, "Down"},     {0x29, "Select"},    {0x2A, "Print"},
        {0x2B, "Execute"},   {0x2C, "Snapshot"}, {0x2D, "Insert"},    {0x2E, "Delete"},
        {0x2F, "Help"},      {0x6A, "Numpad-*"}, {0x6B, "Numpad-+"},  {0x6D, "Numpad--"},
        {0x6E, "Numpad-."},  {0x6F, "Numpad-/"}, {0xB0, "="},         {0xB1, "-"},
        {0xB2, "]"},         {0xB3, "["},        {0xB4, "'"},         {0xB5, ";"},
        {0xB6, "\\"},        {0xB7, ","},        {0xB8, "/"},         {0xB9, "."},
        {0xBA, "`"},         {0xBB, "Enter"},    {0xBC, "Numpad-Enter"}, {0xBD, "Numpad-="},
    };
    // With i = 7, code 0x37 gets the name 7 and 0x67 gets Numpad-7.
    for (int i = 0; i < 10; ++i) {
        names[0x30 + i] = std::string(1, static_cast<char>('0' + i));
        names[0x60 + i] = "Numpad-" + std::to_string(i);
    }
    // The letters end at 0x41 + 25 = 0x5A, which is Z, and the function keys below at 0x70 + 23 =
    // 0x87, which is F24.
    for (int i = 0; i < 26; ++i) names[0x41 + i] = std::string(1, static_cast<char>('A' + i));
    for (int i = 0; i < 24; ++i) names[0x70 + i] = "F" + std::to_string(i + 1);
    return names;
}

TEST(KeyNames, EveryByteHasItsNameAndOnlyTheKnownCodesHaveOne) {
    const std::map<int, std::string> expected = ExpectedKeyNames();
    // Guards the expected table itself: 40 listed rows, 20 digits, 26 letters and 24 function keys
    // make 110. Two entries for one code would collapse into one row and lower the count.
    ASSERT_EQ(expected.size(), 110u);
    // Going through all 256 byte values also covers the 146 codes without a row, which must answer
    // Unknown and not null.
    for (int code = 0; code < 256; ++code) {
        const auto row = expected.find(code);
        const char* name = TVEKGetVirtualKeyDescription(static_cast<char>(code));
        ASSERT_NE(name, nullptr) << "code " << code;
        EXPECT_EQ(std::string(name), row == expected.end() ? "Unknown" : row->second)
            << "code " << code;
    }
}

TEST(KeyNames, TextsAreStaticAndSharedByAllCallers) {
    // Collects addresses, not texts. It reaches 111 entries only if the 146 unknown codes share
    // one string and no two names share an address; one buffer rewritten by each call would give a
    // single entry.
    std::set<const char*> texts;
    std::vector<const char*> first(256);
    for (int code = 0; code < 256; ++code)
        first[code] = TVEKGetVirtualKeyDescription(static_cast<char>(code));
    // Asking again after every code has been looked up must return the same addresses, so later
    // calls do not replace a pointer that a caller kept.
    for (int code = 0; code < 256; ++code) {
        EXPECT_EQ(TVEKGetVirtualKeyDescription(static_cast<char>(code)), first[code]);
        texts.insert(first[code]);
    }
    // 110 names and one "Unknown"; no host is needed for any of them.
    EXPECT_EQ(texts.size(), 111u);
    EXPECT_STREQ(first[0x6C], "Unknown");
}

}  // namespace
