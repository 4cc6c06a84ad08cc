// Key sniffers and hot keys: the key hook's stages 0 and 2, eating keys,
// which hot key fires, listing and inspecting hot keys, and sniffers and hot
// keys that remove themselves or each other while a key is delivered.

#include <TVEK/TVEKDisplay.h>
#include <TVEK/TVEKHost.h>
#include <TVEK/TVEKPlugin.h>

#include "DisplayTestSupport.h"
#include "TVEKStandInHost.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>

namespace {

using namespace tvek_test;

constexpr int kStageBefore = 0;
constexpr int kStageWindow = 1;
constexpr int kStageAfter = 2;
constexpr int kBeforeWindows = 1;
constexpr int kAfterWindows = 0;
constexpr char kVirtualKeyH = 0x48;
constexpr int kCtrlDown = TVEK_KEY_CONTROL_FLAG | TVEK_KEY_DOWN_FLAG;

// Two fixture plugins, a.tvk (1) and b.tvk (2), with the consistency checks on.
class HotKeyTest : public LibraryTest {
protected:
    // The probe's address is handed to the host as the reference constant, so it must not move. A
    // deque keeps references valid when more probes are appended, which lets a test hold several
    // at once. As a sniffer's result, 1 lets the key go on and 0 eats it.
    KeyProbe& Probe(const std::string& name, int result = 1) {
        return probes_.emplace_back(KeyProbe{name, result, {}});
    }
    // Registers while the given plugin is current, which makes that plugin the owner. The result
    // is 1 for a new sniffer and 0 for a duplicate; -1 means the registration was never reached.
    int Sniffer(int plugin, KeyProbe& probe, int beforeWindows) {
        int result = -1;
        EXPECT_TRUE(RunAs(plugin, [&] {
                        result = TVEKRegisterKeySniffer(ProbeSniff, beforeWindows, &probe);
                    }).ran);
        return result;
    }
    TVEKHotKeyID HotKey(int plugin, KeyProbe& probe, char virtualKey = kVirtualKeyH,
                        int flags = kCtrlDown, const char* description = "hot") {
        TVEKHotKeyID id = nullptr;
        // EXPECT rather than ASSERT, because googletest's ASSERT macros only work in functions
        // returning void.
        EXPECT_TRUE(RunAs(plugin, [&] {
                        id =
                            TVEKRegisterHotKey(virtualKey, flags, description, ProbeHotKey, &probe);
                    }).ran);
        return id;
    }
    // Returns the hook's answer: 1 when the key goes on, 0 when a sniffer or a hot key ate it.
    static int Press(int stage, char key = 'h', int flags = kCtrlDown, char vkey = kVirtualKeyH) {
        return TVEKKeyPressHook(key, flags, vkey, stage, nullptr);
    }

    std::deque<KeyProbe> probes_;
};

// ---- Sniffers ------------------------------------------------------------------------

TEST_F(HotKeyTest, SniffersSeeTheKeyNewestFirstAtTheirStage) {
    Sniffer(1, Probe("before-old"), kBeforeWindows);
    Sniffer(2, Probe("before-new"), 7);  // any non-zero value: before
    Sniffer(1, Probe("after"), kAfterWindows);
    Journal journal(env_);
    EXPECT_EQ(Press(kStageBefore, 'h', TVEK_KEY_DOWN_FLAG, kVirtualKeyH), 1);
    EXPECT_EQ(Press(kStageAfter, 'h', TVEK_KEY_DOWN_FLAG, kVirtualKeyH), 1);
    // The journal below holds no line for this press: a stage other than those known calls no
    // sniffer, and the key goes on.
    EXPECT_EQ(Press(3), 1) << "an unknown stage";
    EXPECT_EQ(journal.Lines(),
              (LineList{"before-new key=104 flags=8 vkey=72", "before-old key=104 flags=8 vkey=72",
                        "after key=104 flags=8 vkey=72"}));
}

TEST_F(HotKeyTest, KeysAreHandedOnSignExtended) {
    Sniffer(1, Probe("s"), kBeforeWindows);
    Journal journal(env_);
    const char comma = static_cast<char>(0xBC);
    // With a signed char, 0xE9 is 233 - 256 = -23 and 0xBC is 188 - 256 = -68. The journal must
    // show these negative numbers, not 233 and 188.
    TVEKKeyPressHook(static_cast<char>(0xE9), 0, comma, kStageBefore, nullptr);
    EXPECT_EQ(journal.Lines(), LineList{"s key=-23 flags=0 vkey=-68"});
}

TEST_F(HotKeyTest, AnAllZeroKeyReachesNobody) {
    Sniffer(1, Probe("s"), kBeforeWindows);
    // This combination equals the press below, so its silence shows that such a press is dropped,
    // not merely unmatched.
    HotKey(1, Probe("h"), 0, 0);
    Journal journal(env_);
    for (int stage : {kStageBefore, kStageWindow, kStageAfter})
        EXPECT_EQ(TVEKKeyPressHook(0, 0, 0, stage, nullptr), 1) << stage;
    EXPECT_EQ(journal.Lines(), LineList{});
}

TEST_F(HotKeyTest, ABeforeSnifferThatEatsTheKeyStopsTheStageAndTheHotKeys) {
    Sniffer(1, Probe("older"), kBeforeWindows);
    HotKey(1, Probe("hot"));
    // Registered last and so asked first. Its 0 ends the stage before the older sniffer is asked,
    // and the hot key stays silent although its combination matches, because sniffers come before
    // hot keys.
    Sniffer(2, Probe("eater", 0), kBeforeWindows);
    Journal journal(env_);
    EXPECT_EQ(Press(kStageBefore), 0);
    EXPECT_EQ(journal.Lines(), LineList{"eater key=104 flags=12 vkey=72"});
}

TEST_F(HotKeyTest, ADisabledPluginsSnifferIsPassedOver) {
    // This probe would eat the key if it were called, so the 1 returned below also proves that it
    // was skipped.
    Sniffer(1, Probe("one", 0), kAfterWindows);
    Sniffer(2, Probe("two"), kAfterWindows);
    TVEKDisablePlugin(1);
    Journal journal(env_);
    EXPECT_EQ(Press(kStageAfter), 1);
    EXPECT_EQ(journal.Lines(), LineList{"two key=104 flags=12 vkey=72"});
}

TEST_F(HotKeyTest, SnifferRegistrationIsByTheThreeValues) {
    KeyProbe& p = Probe("p");
    EXPECT_EQ(Sniffer(1, p, kBeforeWindows), 1);
    // Callback, flag and reference constant identify a sniffer; the calling plugin does not count,
    // so plugin 2 cannot add the same three again. Changing the flag or the probe, as the next two
    // registrations do, makes a new sniffer.
    EXPECT_EQ(Sniffer(2, p, kBeforeWindows), 0) << "a duplicate";
    EXPECT_EQ(Sniffer(1, p, kAfterWindows), 1);
    EXPECT_EQ(Sniffer(1, Probe("q"), kBeforeWindows), 1);
    // Called outside RunAs, so plugin 1 is not current, and the removal still succeeds.
    EXPECT_EQ(TVEKUnregisterKeySniffer(ProbeSniff, kBeforeWindows, &p), 1) << "by anyone";
    EXPECT_EQ(TVEKUnregisterKeySniffer(ProbeSniff, kBeforeWindows, &p), 0);
    Journal journal(env_);
    Press(kStageBefore);
    Press(kStageAfter);
    // Of p only the registration for after the windows is left, so stage 0 reaches q alone and
    // stage 2 reaches p.
    EXPECT_EQ(journal.Lines(),
              (LineList{"q key=104 flags=12 vkey=72", "p key=104 flags=12 vkey=72"}));
}

TEST_F(HotKeyTest, ASnifferUnregisteredByAnotherDuringTheStageIsNotCalled) {
    KeyProbe& older = Probe("older");
    KeyProbe& newer = Probe("newer");
    Sniffer(1, older, kAfterWindows);
    Sniffer(2, newer, kAfterWindows);
    // The newer sniffer is called first, so the older one is removed while the walk has yet to
    // reach it.
    newer.action = [&] { TVEKUnregisterKeySniffer(ProbeSniff, kAfterWindows, &older); };
    Journal journal(env_);
    EXPECT_EQ(Press(kStageAfter), 1);
    newer.action = nullptr;
    Press(kStageAfter);
    EXPECT_EQ(journal.Lines(),
              (LineList{"newer key=104 flags=12 vkey=72", "newer key=104 flags=12 vkey=72"}));
    // A sniffer still in the list would make this a duplicate and return 0; the 1 shows that the
    // entry is really gone.
    EXPECT_EQ(Sniffer(1, older, kAfterWindows), 1) << "freed when the walk ended";
}

// ---- Hot keys ------------------------------------------------------------------------

TEST_F(HotKeyTest, TheNewestMatchingHotKeyOfAnEnabledPluginFiresAndEatsTheKey) {
    HotKey(1, Probe("old"));
    HotKey(2, Probe("new"));
    // The newest of the three, yet passed over: it wants flags 8 and the press carries 12.
    HotKey(2, Probe("other flags"), kVirtualKeyH, TVEK_KEY_DOWN_FLAG);
    Journal journal(env_);
    EXPECT_EQ(Press(kStageBefore), 0);
    TVEKDisablePlugin(2);
    EXPECT_EQ(Press(kStageBefore), 0);
    TVEKDisablePlugin(1);
    EXPECT_EQ(Press(kStageBefore), 1) << "no enabled plugin's hot key matches";
    EXPECT_EQ(Press(kStageBefore, 'h', kCtrlDown | TVEK_KEY_SHIFT_FLAG), 1)
        << "flags must be equal";
    EXPECT_EQ(journal.Lines(), (LineList{"new fired", "old fired"}));
}

TEST_F(HotKeyTest, VirtualKeysAreComparedAsBytes) {
    const char comma = static_cast<char>(0xBC);
    // The byte 0xBC is negative as a signed char. If one side were widened to 188 and the other to
    // -68, this hot key would never match.
    HotKey(1, Probe("comma"), comma, 0);
    Journal journal(env_);
    EXPECT_EQ(TVEKKeyPressHook(',', 0, comma, kStageBefore, nullptr), 0);
    EXPECT_EQ(journal.Lines(), LineList{"comma fired"});
}

TEST_F(HotKeyTest, HotKeysAreNumberedFromTheNewest) {
    EXPECT_EQ(TVEKCountHotKeys(), 0);
    EXPECT_EQ(TVEKGetNthHotKey(0), nullptr);
    TVEKHotKeyID first = HotKey(1, Probe("1"));
    TVEKHotKeyID second = HotKey(2, Probe("2"));
    TVEKHotKeyID third = HotKey(1, Probe("3"));
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(TVEKCountHotKeys(), 3);
    EXPECT_EQ(TVEKGetNthHotKey(0), third);
    EXPECT_EQ(TVEKGetNthHotKey(1), second);
    EXPECT_EQ(TVEKGetNthHotKey(2), first);
    EXPECT_EQ(TVEKGetNthHotKey(3), nullptr);
    EXPECT_EQ(TVEKGetNthHotKey(-1), nullptr);
    // No key is being delivered here, so the hot key leaves the list at once and the older one
    // moves from index 2 to 1.
    TVEKUnregisterHotKey(second);
    EXPECT_EQ(TVEKCountHotKeys(), 2);
    EXPECT_EQ(TVEKGetNthHotKey(1), first) << "renumbered";
    TVEKDisablePlugin(1);
    EXPECT_EQ(TVEKCountHotKeys(), 2) << "a disabled plugin's hot keys are still listed";
}

TEST_F(HotKeyTest, InfoCopiesTheCombinationAnd511BytesOfTheDescription) {
    const std::string longText(600, 'd');
    TVEKHotKeyID id = HotKey(2, Probe("h"), kVirtualKeyH, kCtrlDown, longText.c_str());
    char vkey = 0;
    int flags = 0, plugin = -5;
    // Eight bytes more than the 512 that may be written. Filled with '#', they reveal a write past
    // the end: of the 600 characters 511 are copied, the terminator lands at index 511, and index
    // 512 must still hold '#'.
    char description[512 + 8];
    std::memset(description, '#', sizeof description);
    TVEKGetHotKeyInfo(id, &vkey, &flags, description, &plugin);
    EXPECT_EQ(vkey, kVirtualKeyH);
    EXPECT_EQ(flags, kCtrlDown);
    EXPECT_EQ(plugin, 2);
    EXPECT_EQ(std::string(description), std::string(511, 'd'));
    EXPECT_EQ(description[512], '#') << "nothing past the 512 bytes";
    TVEKGetHotKeyInfo(id, nullptr, nullptr, nullptr, nullptr);  // every output may be null
}

TEST_F(HotKeyTest, ANullDescriptionIsStoredEmpty) {
    TVEKHotKeyID id = HotKey(1, Probe("h"), kVirtualKeyH, kCtrlDown, nullptr);
    char description[512] = "unchanged";
    TVEKGetHotKeyInfo(id, nullptr, nullptr, description, nullptr);
    EXPECT_STREQ(description, "");
    EXPECT_EQ(Press(kStageBefore), 0);
}

// The match alone eats the key; no callback has to run for the hook to return 0.
TEST_F(HotKeyTest, AHotKeyWithoutCallbackStillEatsItsKey) {
    ASSERT_TRUE(RunAs(1, [] {
                    TVEKRegisterHotKey(kVirtualKeyH, kCtrlDown, "none", nullptr, nullptr);
                }).ran);
    EXPECT_EQ(Press(kStageBefore), 0);
}

TEST_F(HotKeyTest, OperationsOnAHandleThatIsNoHotKeyDoNothing) {
    TVEKHotKeyID gone = HotKey(1, Probe("gone"));
    KeyProbe& kept = Probe("kept");
    TVEKHotKeyID id = HotKey(1, kept);
    TVEKUnregisterHotKey(gone);
    int local = 0;
    // A removed hot key, the address of something that never was one, and null. The outputs are
    // preset to values that would change if anything were written to them.
    for (TVEKHotKeyID handle : {gone, static_cast<TVEKHotKeyID>(&local), TVEKHotKeyID{}}) {
        char vkey = 'x';
        int flags = 77, plugin = 77;
        char description[512] = "unchanged";
        TVEKGetHotKeyInfo(handle, &vkey, &flags, description, &plugin);
        EXPECT_EQ(vkey, 'x');
        EXPECT_EQ(flags, 77);
        EXPECT_EQ(plugin, 77);
        EXPECT_STREQ(description, "unchanged");
        TVEKSetHotKeyCombination(handle, 'Q', 0);
        TVEKUnregisterHotKey(handle);
    }
    EXPECT_EQ(TVEKCountHotKeys(), 1);
    EXPECT_EQ(TVEKGetNthHotKey(0), id);
    // Setting a combination through this address must not have written to the integer behind it.
    EXPECT_EQ(local, 0);
}

TEST_F(HotKeyTest, ANewCombinationTakesEffectAtTheNextPressAndKeepsThePosition) {
    TVEKHotKeyID older = HotKey(1, Probe("older"));
    TVEKHotKeyID newer = HotKey(2, Probe("newer"), 'N', 0, "new one");
    // The newer hot key already has this combination. Two hot keys may share one, and the newest
    // of them answers.
    ASSERT_TRUE(RunAs(1, [&] { TVEKSetHotKeyCombination(older, 'N', 0); }).ran);
    Journal journal(env_);
    EXPECT_EQ(Press(kStageBefore), 1) << "the old combination is free";
    // While it is there, the newer hot key would take the press of 'N'; with it gone, the older
    // one fires.
    TVEKUnregisterHotKey(newer);
    EXPECT_EQ(TVEKKeyPressHook('n', 0, 'N', kStageBefore, nullptr), 0);
    EXPECT_EQ(journal.Lines(), LineList{"older fired"});
    EXPECT_EQ(TVEKGetNthHotKey(0), older);
    char description[512];
    int plugin = -1;
    TVEKGetHotKeyInfo(older, nullptr, nullptr, description, &plugin);
    EXPECT_STREQ(description, "hot");
    EXPECT_EQ(plugin, 1) << "the owner stays";
}

TEST_F(HotKeyTest, AHotKeyThatUnregistersItselfStillEatsItsKeyAndGoesAfterTheWalk) {
    KeyProbe& p = Probe("self");
    TVEKHotKeyID id = HotKey(1, p);
    int countInside = -1;
    p.action = [&] {
        TVEKUnregisterHotKey(id);
        TVEKUnregisterHotKey(id);  // twice changes nothing
        // Removal during a delivery only takes effect when the walk ends, so the count is still 1
        // here and drops to 0 once the press has returned. The press itself is still eaten, since
        // the hot key had matched.
        countInside = TVEKCountHotKeys();
    };
    EXPECT_EQ(Press(kStageBefore), 0);
    EXPECT_EQ(countInside, 1) << "still linked during the walk";
    EXPECT_EQ(TVEKCountHotKeys(), 0);
    EXPECT_EQ(Press(kStageBefore), 1);
}

TEST_F(HotKeyTest, UnloadingAPluginRemovesItsSniffersAndHotKeys) {
    KeyProbe& s = Probe("s");
    Sniffer(1, s, kBeforeWindows);
    HotKey(1, Probe("a"));
    HotKey(2, Probe("b"));
    // The host's own, registered with the host current: no unloading touches it.
    KeyProbe& hostKey = Probe("host");
    TVEKHotKeyID kept = TVEKRegisterHotKey('K', 0, "host", ProbeHotKey, &hostKey);
    EXPECT_EQ(TVEKCountHotKeys(), 3);
    // Unloads both plugins: the count falls from 3 to 1, and only the host's hot key remains.
    env_.host.Shutdown();
    EXPECT_EQ(TVEKCountHotKeys(), 1);
    EXPECT_EQ(TVEKGetNthHotKey(0), kept);
    // Registering the same three values again would return 0 if the plugin's sniffer were still
    // listed.
    EXPECT_EQ(TVEKRegisterKeySniffer(ProbeSniff, kBeforeWindows, &s), 1) << "the sniffer is gone";
    // Both entries now belong to the host and point to probes that die with the fixture. Unloading
    // plugins does not remove them, so the test must.
    TVEKUnregisterKeySniffer(ProbeSniff, kBeforeWindows, &s);
    TVEKUnregisterHotKey(kept);
}

}  // namespace
