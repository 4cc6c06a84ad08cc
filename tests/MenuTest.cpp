// Menus: the two host menus, plugin indices over shared menus, the host's
// pick, check and enabled questions, destroying, clearing and the cleanup at
// unloading, and the aircraft menu.

#include <TVEK/TVEKHost.h>
#include <TVEK/TVEKMenus.h>
#include <TVEK/TVEKPlugin.h>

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
using tvek_host::HostMenu;
using Strings = std::vector<std::string>;

constexpr int kSlotCreateMenu = TVEK_STANDIN_SLOT(createMenu);
constexpr int kSlotAppendItem = TVEK_STANDIN_SLOT(appendMenuItem);
constexpr int kSlotAppendCommandItem = TVEK_STANDIN_SLOT(appendMenuItemWithCommand);
constexpr int kSlotSetItemName = TVEK_STANDIN_SLOT(setMenuItemName);
constexpr int kSlotDestroyMenu = TVEK_STANDIN_SLOT(destroyMenu);
constexpr int kSlotRemoveItem = TVEK_STANDIN_SLOT(removeMenuItem);
// The slots MenuSlotCalls adds up. A menu function left out here would slip past the checks that
// an operation never reached the host.
constexpr int kMenuSlots[] = {kSlotCreateMenu, kSlotAppendItem, kSlotAppendCommandItem,
                              kSlotSetItemName, kSlotDestroyMenu, kSlotRemoveItem};

// A handle that no menu ever had, in memory that nothing maps: looking into
// it crashes.
const TVEKMenuID kBogusMenu = reinterpret_cast<TVEKMenuID>(std::uintptr_t{0x10});

// Makes a recognisable pointer from a number. The tests only compare these values or pass them on;
// nothing may dereference them.
void* Ref(std::intptr_t value) { return reinterpret_cast<void*>(value); }

// ---- What the test's callbacks saw ---------------------------------------------

struct Pick {
    // The reference given when the menu was created, so it is the same for every item of that
    // menu.
    void* menuRef;
    // The reference given when the item was appended; null for command items and separators, which
    // take none.
    void* itemRef;
    int current;  // TVEKGetMyID() inside the handler
    // Member-wise equality lets a test compare whole vectors of picks, which checks their number
    // and order as well.
    bool operator==(const Pick&) const = default;
};
// GoogleTest finds this by argument-dependent lookup and prints readable picks when a comparison
// fails.
void PrintTo(const Pick& p, std::ostream* out) {
    *out << "{" << p.menuRef << ", " << p.itemRef << ", as " << p.current << "}";
}
// Global because menu handlers are plain function pointers and can capture nothing. The Menus
// fixture empties it before each test.
std::vector<Pick> gPicks;
// Extra work to run inside the handler, while the library is still in the middle of delivering the
// pick. Empty means none.
std::function<void()> gDuringPick;

void RecordPick(void* menuRef, void* itemRef) {
    // Recorded before the extra work runs, so the pick is kept even when that work destroys the
    // menu it came from.
    gPicks.push_back({menuRef, itemRef, TVEKGetMyID()});
    if (gDuringPick) gDuringPick();
}

// Messages from the error callback, in order of arrival. Both fixtures clear it, as it outlives a
// single test.
Strings gErrors;
// Stores a copy as std::string, so the message need not stay valid after the callback returns.
void CollectError(const char* message) { gErrors.push_back(message); }

// ---- The fixture ------------------------------------------------------------------

// a.tvk (1) and b.tvk (2), both with the test's error callback installed.
class Menus : public LibraryTest {
protected:
    void SetUp() override {
        gPicks.clear();
        gErrors.clear();
        gDuringPick = nullptr;
        // A fatal failure in the base SetUp would only leave that function. This macro also stops
        // here, before any call into a library that did not start.
        ASSERT_NO_FATAL_FAILURE(LibraryTest::SetUp());
        // The callback is set from inside each plugin, because the library takes the calling
        // plugin from its current state and not from an argument.
        for (int plugin : {1, 2}) ASSERT_TRUE(As(plugin, [] { TVEKSetErrorCallback(CollectError); }));
        plugins_ = TVEKFindPluginsMenu();
        ASSERT_NE(plugins_, nullptr);
        // Forgets the calls made while starting, among them the creation of the two host menus, so
        // that counts in the tests begin at zero.
        env_.host.ClearCalls();
    }

    // Runs code as the plugin; false when it could not (e.g. it is disabled).
    static bool As(int plugin, const std::function<void()>& code) { return RunAs(plugin, code).ran; }

    // What the plugin gets back from one call.
    template <typename F>
    static auto Get(int plugin, F call) {
        // Value-initialised, so a plugin that could not run gives zero or null along with the
        // failed expectation, not an indeterminate value.
        decltype(call()) result{};
        EXPECT_TRUE(As(plugin, [&] { result = call(); }));
        return result;
    }

    // Returns the library's answer unchanged: the item's index among the calling plugin's own
    // items in that menu, or -1 when the handle names no menu.
    int Append(int plugin, TVEKMenuID menu, const char* name, void* ref = nullptr) {
        return Get(plugin, [&] { return TVEKAppendMenuItem(menu, name, ref); });
    }
    // With the default null parent the library also appends an item to the plugins menu for the
    // caller. Tests that count items there must include it.
    TVEKMenuID Create(int plugin, const char* name, TVEKMenuID parent = nullptr, int item = 0,
                      void* menuRef = nullptr, TVEKMenuHandler_f handler = RecordPick) {
        return Get(plugin, [&] { return TVEKCreateMenu(name, parent, item, handler, menuRef); });
    }

    // The arguments of every call of one slot since the last ClearCalls.
    Strings ArgsOf(int slot) const {
        Strings args;
        for (const auto& call : env_.host.CallsTo(slot)) args.push_back(call.args);
        return args;
    }
    size_t MenuSlotCalls() const {
        size_t count = 0;
        // Sums over all menu slots; zero means the library settled the matter without telling the
        // host.
        for (int slot : kMenuSlots) count += env_.host.CallsTo(slot).size();
        return count;
    }

    // The host's side of a menu: the last live one of that name.
    const HostMenu* HostSide(const std::string& name) const {
        const HostMenu* found = nullptr;
        for (const HostMenu& menu : env_.host.Menus())
            if (menu.name == name) found = &menu;
        return found;
    }
    std::string HostHandle(const std::string& name) const {
        const HostMenu* menu = HostSide(name);
        // The placeholder makes a comparison fail with readable text when the menu is missing,
        // where following the null pointer would crash the test.
        return menu ? FormatArg(menu->handle) : "(no such menu)";
    }
    void* HostMenuOf(const std::string& name) const {
        const HostMenu* menu = HostSide(name);
        return menu ? menu->handle : nullptr;
    }
    Strings HostItems(const std::string& name) const {
        Strings names;
        if (const HostMenu* menu = HostSide(name))
            for (const auto& item : menu->items) names.push_back(item.name);
        return names;
    }
    // The host identifies a picked item by this id, not by its position. A missing menu or item
    // gives -1, which TVEKMenuHook answers with 1, so a test expecting a taken pick fails cleanly.
    int HostItemID(const std::string& menu, size_t position) const {
        const HostMenu* found = HostSide(menu);
        return found && position < found->items.size() ? found->items[position].id : -1;
    }

    // Looked up again for each test, since every start of the library makes a new plugins menu.
    TVEKMenuID plugins_ = nullptr;
};

// ---- The host's menus ---------------------------------------------------------------

TEST(HostMenus, AircraftMenuThenPluginsMenuAreMadeBeforeAnyPluginStarts) {
    // Built by hand instead of with the Menus fixture, which clears the calls made during the
    // start, and those are what this test reads.
    SimHost env;
    env.AddPlugin("plain", "a.tvk");
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    Strings order;
    for (const auto& call : env.host.Calls()) {
        if (call.slot == kSlotCreateMenu) order.push_back(call.args);
        // The fixture plugins write debug strings beginning with "fx ". Recorded arguments keep
        // their quotes, hence the quote in the prefix. Such a line shows that plugin code was
        // already running.
        if (call.slot == TVEK_STANDIN_SLOT(debugString) && call.args.starts_with("\"fx "))
            order.push_back("plugin code");
    }
    // Fatal, because the next lines index the first three entries.
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(order[0], "null, 0, \"<Aircraft>\"") << "a menu of its own, not under Plugins";
    EXPECT_EQ(order[1], "null, 0, \"Plugins\"");
    EXPECT_EQ(order[2], "plugin code");
    ASSERT_EQ(env.host.Menus().size(), 2u);
    EXPECT_EQ(env.host.Menus()[1].name, "Plugins");
    EXPECT_NE(TVEKFindPluginsMenu(), nullptr);
}

// A host that shuts the library down and starts it again: the records of the
// first start's two menus went with the shutdown (under the sanitizers and
// memcheck, nothing of them leaks), and their handles name no menu.
TEST(HostMenus, AShutdownLetsTheHostMenusGoAndANewStartMakesNewOnes) {
    // Declared outside the block so that the stale handle outlives the first host and can be tried
    // on the second.
    TVEKMenuID firstPlugins = nullptr;
    {
        SimHost env;
        ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
        firstPlugins = TVEKFindPluginsMenu();
        env.host.Shutdown();
        EXPECT_EQ(TVEKFindPluginsMenu(), nullptr);
    }
    SimHost env;
    env.AddPlugin("plain", "a.tvk");
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    ASSERT_EQ(env.host.Menus().size(), 2u);
    ASSERT_NE(TVEKFindPluginsMenu(), nullptr);
    EXPECT_NE(TVEKFindPluginsMenu(), firstPlugins);
    env.host.ClearCalls();
    // A handle from the earlier start must be refused by lookup alone: its record is gone, so
    // reading through it would touch freed memory.
    ASSERT_TRUE(RunAs(1, [&] {
                    EXPECT_EQ(TVEKAppendMenuItem(firstPlugins, "stale", nullptr), -1);
                }).ran);
    EXPECT_EQ(env.host.CallsTo(kSlotAppendItem).size(), 0u)
        << "the first start's plugins menu reached the host";
}

// The two host menus last as long as the library, whoever tries to destroy them.
TEST_F(Menus, TheHostMenusCannotBeDestroyedOrClearedOfOthersItems) {
    ASSERT_EQ(Append(2, plugins_, "B"), 0);
    // Destroying does nothing here as plugin 1 is not the owner. Clearing is allowed in this menu
    // but finds no item of plugin 1, so b's item stays.
    As(1, [&] {
        TVEKDestroyMenu(plugins_);
        TVEKClearAllMenuItems(plugins_);
    });
    TVEKDestroyMenu(plugins_);  // as the host, which owns it
    EXPECT_EQ(ArgsOf(kSlotDestroyMenu), Strings{});
    EXPECT_EQ(ArgsOf(kSlotRemoveItem), Strings{});
    EXPECT_EQ(TVEKFindPluginsMenu(), plugins_);
    // Index 0 although b's item already holds position 0: a's count starts with its own first
    // item.
    EXPECT_EQ(Append(1, plugins_, "A"), 0);
    EXPECT_EQ(HostItems("Plugins"), (Strings{"B", "A"}));
}

// ---- Plugin indices -------------------------------------------------------------------

// Positions 0..3 of the plugins menu: a, b, a, b.
class Interleaved : public Menus {
protected:
    void SetUp() override {
        Menus::SetUp();
        ASSERT_EQ(Append(1, plugins_, "a0"), 0);
        ASSERT_EQ(Append(2, plugins_, "b0"), 0) << "each plugin counts only its own items";
        ASSERT_EQ(Append(1, plugins_, "a1"), 1);
        ASSERT_EQ(Append(2, plugins_, "b1"), 1);
        env_.host.ClearCalls();
    }
    // Returns the arguments of the rename that reached the host, whose middle part is the absolute
    // position. Clearing first keeps an earlier rename from being mistaken for this one.
    std::string Rename(int plugin, int index, const char* name) {
        env_.host.ClearCalls();
        As(plugin, [&] { TVEKSetMenuItemName(plugins_, index, name); });
        const Strings args = ArgsOf(kSlotSetItemName);
        return args.empty() ? "(not renamed)" : args.back();
    }
};

// Shows the translation from a plugin's own index to the host's position. With the order a, b, a,
// b, index 1 of plugin 1 is its second item, at position 2, and index 1 of plugin 2 is at position
// 3.
TEST_F(Interleaved, EachPluginsIndicesNameOnlyItsOwnItems) {
    const std::string host = HostHandle("Plugins");
    EXPECT_EQ(Rename(1, 0, "A"), host + ", 0, \"A\"");
    EXPECT_EQ(Rename(2, 0, "B"), host + ", 1, \"B\"");
    EXPECT_EQ(Rename(1, 1, "A'"), host + ", 2, \"A'\"");
    EXPECT_EQ(Rename(2, 1, "B'"), host + ", 3, \"B'\"");
    EXPECT_EQ(HostItems("Plugins"), (Strings{"A", "B", "A'", "B'"}));
    EXPECT_EQ(Rename(0, 0, "host"), "(not renamed)") << "the host owns no item here";
}

TEST_F(Interleaved, RemovingAnItemShiftsLaterPositionsAndTheOwnersLaterIndices) {
    const std::string host = HostHandle("Plugins");
    // Leaves b0, a1, b1. Now a1 is at position 1 and becomes a's index 0, while b1 moves to
    // position 2 but stays b's index 1, because b lost nothing.
    As(1, [&] { TVEKRemoveMenuItem(plugins_, 0); });
    EXPECT_EQ(ArgsOf(kSlotRemoveItem), Strings{host + ", 0"});
    EXPECT_EQ(HostItems("Plugins"), (Strings{"b0", "a1", "b1"}));

    EXPECT_EQ(Rename(1, 0, "a1'"), host + ", 1, \"a1'\"") << "a1 is a's index 0 now";
    EXPECT_EQ(Rename(2, 1, "b1'"), host + ", 2, \"b1'\"");
    EXPECT_EQ(Rename(1, 1, "gone"), "(not renamed)");
    // One message for three renames: the first two found their items, and only a's index 1 no
    // longer exists.
    EXPECT_EQ(gErrors, Strings{"TVEKSetMenuItemName was passed an out of range item index."});
    EXPECT_EQ(Append(1, plugins_, "a2"), 1);
}

// Index 1 means position 2 for plugin 1 and position 3 for plugin 2, so the same number must
// change two different items.
TEST_F(Interleaved, CheckMarksAndEnabledStatesBelongToTheIndexedItem) {
    As(1, [&] {
        TVEKCheckMenuItem(plugins_, 1, TVEK_MENU_CHECKED);
        TVEKEnableMenuItem(plugins_, 1, 0);
    });
    As(2, [&] { TVEKCheckMenuItem(plugins_, 1, TVEK_MENU_UNCHECKED); });
    void* host = HostMenuOf("Plugins");
    // The hook answers with -1, 0 or 1, so a 9 left over would show that it wrote nothing.
    int marks[4] = {9, 9, 9, 9};
    for (int position = 0; position < 4; ++position)
        EXPECT_EQ(TVEKCheckMenuHook(host, position, &marks[position]), 0) << position;
    // Positions 0 and 1 were never marked and report -1, no check. Position 2 is checked, 1, and
    // position 3 has an empty check mark, 0.
    EXPECT_EQ(std::vector<int>(marks, marks + 4), (std::vector<int>{-1, -1, 1, 0}));
    EXPECT_EQ(TVEKMenuItemEnabled(host, 2), 0);
    EXPECT_EQ(TVEKMenuItemEnabled(host, 3), 1);

    TVEKMenuCheck state = 9;
    // Read back through b's index 0, which is position 1. It must still have its initial state
    // although both plugins changed their second items.
    As(2, [&] { TVEKCheckMenuItemState(plugins_, 0, &state); });
    EXPECT_EQ(state, TVEK_MENU_NO_CHECK);
    EXPECT_EQ(gErrors, Strings{});
}

// ---- The five index operations on a bad index or menu ---------------------------------

struct IndexOperation {
    // Serves three ends: the start of the expected error message, the suffix of the test's name
    // and the text printed on failure.
    const char* name;
    // Supplies sound values for the remaining arguments, so that the menu or the index is the only
    // thing that can be wrong.
    std::function<void(TVEKMenuID, int)> call;
};
void PrintTo(const IndexOperation& op, std::ostream* out) { *out << op.name; }

// Outlives the table's lambdas and lets the test see whether TVEKCheckMenuItemState wrote to its
// out argument on failure.
TVEKMenuCheck gStateOut;

const IndexOperation kIndexOperations[] = {
    {"TVEKSetMenuItemName", [](TVEKMenuID m, int i) { TVEKSetMenuItemName(m, i, "x"); }},
    {"TVEKCheckMenuItem", [](TVEKMenuID m, int i) { TVEKCheckMenuItem(m, i, TVEK_MENU_CHECKED); }},
    {"TVEKCheckMenuItemState", [](TVEKMenuID m, int i) { TVEKCheckMenuItemState(m, i, &gStateOut); }},
    {"TVEKEnableMenuItem", [](TVEKMenuID m, int i) { TVEKEnableMenuItem(m, i, 0); }},
    {"TVEKRemoveMenuItem", [](TVEKMenuID m, int i) { TVEKRemoveMenuItem(m, i); }},
};

class BadIndex : public Menus, public testing::WithParamInterface<IndexOperation> {};

// All five operations must turn down a bad index and a bad menu alike, with the same message,
// before they change a record or call the host.
TEST_P(BadIndex, IsReportedWithTheOperationsNameAndChangesNothing) {
    const IndexOperation& op = GetParam();
    // a owns index 0 of its menu; b's item sits between a's and the end.
    const TVEKMenuID menu = Create(1, "M");
    // With a0 and b0 in place, index 1 is out of range for a although position 1 exists. Code that
    // took the index for a position would hit b0.
    ASSERT_EQ(Append(1, menu, "a0"), 0);
    ASSERT_EQ(Append(2, menu, "b0"), 0);
    // The handle is kept after the destroy to serve as one that was once good.
    const TVEKMenuID destroyed = Create(1, "Gone");
    As(1, [&] { TVEKDestroyMenu(destroyed); });
    env_.host.ClearCalls();

    struct Target {
        const char* what;
        TVEKMenuID menu;
        int index;
    };
    const Target targets[] = {{"negative index", menu, -1},
                              {"index past a's items", menu, 1},
                              {"huge index", menu, 1 << 30},
                              {"null menu", nullptr, 0},
                              {"never a menu", kBogusMenu, 0},
                              {"destroyed menu", destroyed, 0}};
    for (const Target& t : targets) {
        SCOPED_TRACE(t.what);
        // Emptied for each target, so the comparison below also proves that exactly one message
        // came from this call.
        gErrors.clear();
        gStateOut = 77;
        ASSERT_TRUE(As(1, [&] { op.call(t.menu, t.index); }));
        EXPECT_EQ(gErrors, Strings{std::string(op.name) + " was passed an out of range item index."});
        EXPECT_EQ(gStateOut, 77) << "the out argument is left alone";
    }
    // Checked once after the loop, covering all the targets together.
    EXPECT_EQ(MenuSlotCalls(), 0u);

    // Nothing changed: a's item still answers as it was made.
    void* host = HostMenuOf("M");
    // A 5 is no answer of the hook, so the -1 expected below must have been written by it.
    int mark = 5;
    EXPECT_EQ(TVEKCheckMenuHook(host, 0, &mark), 0);
    EXPECT_EQ(mark, -1);
    EXPECT_EQ(TVEKMenuItemEnabled(host, 0), 1);
    EXPECT_EQ(HostItems("M"), (Strings{"a0", "b0"}));
}

TEST_P(BadIndex, WithoutAnErrorCallbackNothingIsReportedOrLogged) {
    const IndexOperation& op = GetParam();
    const size_t logged = env_.host.Log().size();
    // Both ways of failing are tried: a has no item in the plugins menu, so index 0 is out of
    // range, and the second handle names no menu.
    ASSERT_TRUE(As(1, [&] {
        TVEKSetErrorCallback(nullptr);
        op.call(plugins_, 0);
        op.call(kBogusMenu, 3);
    }));
    EXPECT_EQ(gErrors, Strings{});
    EXPECT_EQ(env_.host.Log().size(), logged);
    EXPECT_EQ(MenuSlotCalls(), 0u);
}

// Names each instance after its operation, so a failure shows which function broke instead of a
// number.
INSTANTIATE_TEST_SUITE_P(Operations, BadIndex, testing::ValuesIn(kIndexOperations),
                         [](const testing::TestParamInfo<IndexOperation>& info) {
                             return std::string(info.param.name);
                         });

// ---- Creating menus and appending items ----------------------------------------------

TEST_F(Menus, ATopLevelMenuHangsOffANewItemOfTheCallerInThePluginsMenu) {
    // Two items first, so that the new one gets absolute position 2 but a's own index 1. Were the
    // numbers equal, mixing them up would go unnoticed.
    ASSERT_EQ(Append(2, plugins_, "b0"), 0);
    ASSERT_EQ(Append(1, plugins_, "a0"), 0);
    env_.host.ClearCalls();
    // The null parent puts the menu under Plugins, at the item the library appends itself. No item
    // has index 42, so using that argument would show in the recorded position.
    const TVEKMenuID menu = Create(1, "Tools", nullptr, 42);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(ArgsOf(kSlotAppendItem), Strings{HostHandle("Plugins") + ", \"Tools\""});
    EXPECT_EQ(ArgsOf(kSlotCreateMenu), Strings{HostHandle("Plugins") + ", 2, \"Tools\""})
        << "the new item's absolute position; the item argument is not used";
    EXPECT_EQ(HostItems("Plugins"), (Strings{"b0", "a0", "Tools"}));
    EXPECT_EQ(Append(1, plugins_, "a2"), 2) << "the implicit item took a's index 1";
    EXPECT_EQ(Append(1, menu, "first"), 0);
}

// Top holds a0, b0, a1. For plugin 1, index 1 becomes position 2; for plugin 2, index 0 becomes
// position 1; a's indices 2 and -1 name none of its items and become -1.
TEST_F(Menus, ASubmenuIsToldTheAbsolutePositionOfTheCallersItemOrMinusOne) {
    const TVEKMenuID top = Create(1, "Top");
    ASSERT_EQ(Append(1, top, "a0"), 0);
    ASSERT_EQ(Append(2, top, "b0"), 0);
    ASSERT_EQ(Append(1, top, "a1"), 1);
    env_.host.ClearCalls();

    Create(1, "Sub", top, 1);
    Create(2, "SubB", top, 0);
    Create(1, "Nowhere", top, 2);
    Create(1, "Negative", top, -1);
    const std::string host = HostHandle("Top");
    EXPECT_EQ(ArgsOf(kSlotCreateMenu),
              (Strings{host + ", 2, \"Sub\"", host + ", 1, \"SubB\"", host + ", -1, \"Nowhere\"",
                       host + ", -1, \"Negative\""}));
    EXPECT_EQ(ArgsOf(kSlotAppendItem), Strings{}) << "with a parent, no implicit item";
    EXPECT_EQ(gErrors, Strings{}) << "a bad parent item is not reported";
}

TEST_F(Menus, AParentThatIsNoMenuIsNeverLookedIntoAndGivesNoHostParent) {
    const TVEKMenuID gone = Create(1, "Gone");
    As(1, [&] { TVEKDestroyMenu(gone); });
    env_.host.ClearCalls();

    // The destroyed one first: a new menu may get its address again.
    const TVEKMenuID b = Create(1, "B", gone, 0);
    // Here the lookup must fail by comparing handles, since reading the unmapped address would
    // crash.
    const TVEKMenuID a = Create(1, "A", kBogusMenu, 0);
    EXPECT_EQ(ArgsOf(kSlotCreateMenu), (Strings{"null, -1, \"B\"", "null, -1, \"A\""}));
    EXPECT_EQ(ArgsOf(kSlotAppendItem), Strings{});
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Append(1, a, "works"), 0) << "the menu itself is made all the same";
    EXPECT_NE(b, nullptr);
}

// Successful appends reach the host through one of two slots, depending on whether the item
// carries a command. A bad handle must stop all three functions before either slot.
TEST_F(Menus, AppendingReachesTheHostOnlyForALiveMenu) {
    const TVEKMenuID menu = Create(1, "M");
    const TVEKCommandRef command = TVEKFindCommand("sim/test/cmd");
    env_.host.ClearCalls();
    const std::string host = HostHandle("M");

    EXPECT_EQ(Append(1, menu, "plain"), 0);
    // The index goes on counting across both kinds of append, so this item gets 1 after the plain
    // one's 0.
    EXPECT_EQ(Get(1, [&] { return TVEKAppendMenuItemWithCommand(menu, "cmd", command); }), 1);
    As(1, [&] { TVEKAppendMenuSeparator(menu); });
    EXPECT_EQ(Append(1, menu, "after"), 3) << "the separator holds index 2";
    // A separator reaches the host as an ordinary item named "-". The command item is missing from
    // this list because it goes through the other slot.
    EXPECT_EQ(ArgsOf(kSlotAppendItem),
              (Strings{host + ", \"plain\"", host + ", \"-\"", host + ", \"after\""}));
    EXPECT_EQ(ArgsOf(kSlotAppendCommandItem),
              Strings{host + ", \"cmd\", " + FormatArg(static_cast<const void*>(command))});

    env_.host.ClearCalls();
    // The cast gives both elements the same type, without which the braced list could not be
    // deduced. Unlike the index operations, these functions answer -1 and do not call the error
    // callback.
    for (TVEKMenuID bad : {static_cast<TVEKMenuID>(nullptr), kBogusMenu}) {
        EXPECT_EQ(Append(1, bad, "x"), -1);
        EXPECT_EQ(Get(1, [&] { return TVEKAppendMenuItemWithCommand(bad, "x", command); }), -1);
        As(1, [&] { TVEKAppendMenuSeparator(bad); });
    }
    EXPECT_EQ(MenuSlotCalls(), 0u);
    EXPECT_EQ(gErrors, Strings{});
}

// ---- The host's check question ------------------------------------------------------

struct CheckCase {
    // The value a plugin passes to TVEKCheckMenuItem, whether or not the host can show it.
    int stored;
    int answer;  // what TVEKCheckMenuHook returns
    int mark;    // what it writes; 99: left alone
};
void PrintTo(const CheckCase& c, std::ostream* out) { *out << "stored " << c.stored; }

class CheckStates : public Menus, public testing::WithParamInterface<CheckCase> {};

TEST_P(CheckStates, AreStoredAsGivenAndAnsweredOnlyForTheThreeKnownOnes) {
    const CheckCase& c = GetParam();
    const TVEKMenuID menu = Create(1, "M");
    ASSERT_EQ(Append(1, menu, "item"), 0);
    env_.host.ClearCalls();
    // None of the stored cases is -99, so an unwritten result cannot pass for a match.
    TVEKMenuCheck readBack = -99;
    As(1, [&] {
        TVEKCheckMenuItem(menu, 0, c.stored);
        TVEKCheckMenuItemState(menu, 0, &readBack);
    });
    EXPECT_EQ(readBack, c.stored);
    int mark = 99;
    // The hook returns 0 when it has answered and 1 when it leaves the question to the host; in
    // the second case the mark must stay 99.
    EXPECT_EQ(TVEKCheckMenuHook(HostMenuOf("M"), 0, &mark), c.answer);
    EXPECT_EQ(mark, c.mark);
    EXPECT_EQ(MenuSlotCalls(), 0u) << "the host pulls check marks, it is not told";
}

// The three known states are answered as stored minus one: 0 gives -1, 1 gives 0 and 2 gives 1.
// The values 3 and -1 lie just outside and are stored but not answered.
INSTANTIATE_TEST_SUITE_P(Values, CheckStates,
                         testing::Values(CheckCase{0, 0, -1}, CheckCase{1, 0, 0},
                                         CheckCase{2, 0, 1}, CheckCase{3, 1, 99},
                                         CheckCase{-1, 1, 99}));

TEST_F(Menus, CheckQuestionsOutsideAMenuOrOnAnUnknownMenuAreLeftToTheHost) {
    const TVEKMenuID menu = Create(1, "M");
    Append(1, menu, "only");
    void* host = HostMenuOf("M");
    // One before the first, one past the last, and the smallest int. That last is written as a
    // subtraction because 2147483648 does not fit an int literal.
    for (int position : {-1, 1, -2147483647 - 1}) {
        int mark = 99;
        EXPECT_EQ(TVEKCheckMenuHook(host, position, &mark), 1) << position;
        EXPECT_EQ(mark, 99);
    }
    int mark = 99;
    // Here the position would be fine, but no menu of the library has this host handle.
    EXPECT_EQ(TVEKCheckMenuHook(Ref(0x5150), 0, &mark), 1);
    EXPECT_EQ(mark, 99);
}

// An item whose value the host cannot show does not hide another menu's
// answer for the same host menu.
TEST_F(Menus, AnUnknownCheckValueLetsTheNextMenuWithThatHostMenuAnswer) {
    env_.host.SetResult(kSlotCreateMenu, 0x7e5a0000);  // the host hands out one menu twice
    // Both library menus now share one host handle, so the hook finds two records for the same
    // question.
    const TVEKMenuID first = Create(1, "First", plugins_, 0);
    const TVEKMenuID second = Create(2, "Second", plugins_, 0);
    Append(1, first, "odd");
    Append(2, second, "checked");
    As(1, [&] { TVEKCheckMenuItem(first, 0, 7); });
    As(2, [&] { TVEKCheckMenuItem(second, 0, TVEK_MENU_CHECKED); });
    int mark = 99;
    // The stored 7 in the first menu cannot be shown, so the search must go on to the second,
    // whose checked item gives 1. Stopping at the first match would return 1 and leave the mark at
    // 99.
    EXPECT_EQ(TVEKCheckMenuHook(Ref(0x7e5a0000), 0, &mark), 0);
    EXPECT_EQ(mark, 1);
}

// ---- The host's enabled question ------------------------------------------------------

TEST_F(Menus, EnabledValuesAreAnsweredAsStoredWhileTheOwnerIsEnabled) {
    const TVEKMenuID menu = Create(1, "M");
    // The values 5 and -3 show that the stored number comes back as it is, not reduced to 0 or 1.
    const int values[] = {1, 0, 5, -3};
    for (int value : values) {
        const int index = Append(1, menu, "item");
        As(1, [&] { TVEKEnableMenuItem(menu, index, value); });
    }
    env_.host.ClearCalls();
    void* host = HostMenuOf("M");
    for (int i = 0; i < 4; ++i) EXPECT_EQ(TVEKMenuItemEnabled(host, i), values[i]) << i;

    // Disabling the owner hides the stored values behind 0 without overwriting them; enabling the
    // plugin brings 1, 0, 5 and -3 back.
    TVEKDisablePlugin(1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(TVEKMenuItemEnabled(host, i), 0) << "disabled owner";
    ASSERT_EQ(TVEKEnablePlugin(1), 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(TVEKMenuItemEnabled(host, i), values[i]) << "kept";

    // A position outside the menu or an unknown host menu is answered with 1, so the library does
    // not grey out items it knows nothing about.
    EXPECT_EQ(TVEKMenuItemEnabled(host, -1), 1);
    EXPECT_EQ(TVEKMenuItemEnabled(host, 4), 1);
    EXPECT_EQ(TVEKMenuItemEnabled(Ref(0x5150), 0), 1);
    EXPECT_EQ(MenuSlotCalls(), 0u) << "the host pulls enabled states, it is not told";
}

// The plugins menu is the host's: a disabled plugin's items there still show
// the value the plugin stored.
TEST_F(Menus, ItemsInThePluginsMenuGoByTheHostsState) {
    Append(1, plugins_, "a0");
    As(1, [&] { TVEKEnableMenuItem(plugins_, 0, 4); });
    TVEKDisablePlugin(1);
    // The owner that counts is the menu's, not the item's. In a's own menu the answer would now be
    // 0.
    EXPECT_EQ(TVEKMenuItemEnabled(HostMenuOf("Plugins"), 0), 4);
}

// ---- Picks ---------------------------------------------------------------------------------

TEST_F(Menus, APickCallsTheMenusHandlerAsTheMenusOwnerWithBothReferences) {
    const TVEKMenuID menu = Create(1, "M", nullptr, 0, Ref(100));
    Append(1, menu, "mine", Ref(1));
    Append(2, menu, "b's", Ref(2));
    Get(1, [&] { return TVEKAppendMenuItemWithCommand(menu, "cmd", TVEKFindCommand("sim/x")); });
    As(1, [&] { TVEKAppendMenuSeparator(menu); });

    // Goes through the host's item ids, as a real pick does. Each pick must return 0, which tells
    // the host that it was taken.
    for (size_t position = 0; position < 4; ++position)
        EXPECT_EQ(TVEKMenuHook(HostItemID("M", position)), 0) << position;
    EXPECT_EQ(gPicks, (std::vector<Pick>{{Ref(100), Ref(1), 1},
                                         {Ref(100), Ref(2), 1},
                                         {Ref(100), nullptr, 1},
                                         {Ref(100), nullptr, 1}}))
        << "b's item in a's menu reaches a's handler";
    // The library runs the handler as plugin 1 and must restore the host, 0, afterwards, or later
    // calls would count as the plugin's.
    EXPECT_EQ(TVEKGetMyID(), 0);
}

// A return of 0 means the item is known, even if nothing was called, while 1 means that no item
// has this id.
TEST_F(Menus, PicksThatReachNoHandlerAreStillTakenUnlessTheItemIsUnknown) {
    const TVEKMenuID menu = Create(1, "M");
    Append(1, menu, "off");
    Append(1, menu, "five");
    As(1, [&] {
        TVEKEnableMenuItem(menu, 0, 0);
        TVEKEnableMenuItem(menu, 1, 5);
    });
    // The last null is the handler. The library must check for it before calling.
    const TVEKMenuID silent = Create(1, "Silent", nullptr, 0, nullptr, nullptr);
    Append(1, silent, "no handler");

    EXPECT_EQ(TVEKMenuHook(HostItemID("M", 0)), 0) << "a disabled item";
    EXPECT_EQ(TVEKMenuHook(HostItemID("Silent", 0)), 0) << "a menu without handler";
    // Position 0 of Plugins is the item made along with menu M. Picking it finds the item, but the
    // menu it sits in belongs to the host.
    EXPECT_EQ(TVEKMenuHook(HostItemID("Plugins", 0)), 0) << "the plugins menu has none";
    EXPECT_EQ(gPicks, std::vector<Pick>{});
    EXPECT_EQ(TVEKMenuHook(HostItemID("M", 1)), 0);
    EXPECT_EQ(gPicks.size(), 1u) << "any non-zero value is enabled";

    for (int unknown : {0, -1, 12345}) EXPECT_EQ(TVEKMenuHook(unknown), 1) << unknown;
}

TEST_F(Menus, PicksInADisabledPluginsMenusAreNotDeliveredUntilItIsEnabledAgain) {
    const TVEKMenuID menu = Create(1, "M");
    Append(1, menu, "item", Ref(1));
    // b's item in a's menu: what counts is the menu's owner.
    const TVEKMenuID bMenu = Create(2, "B");
    Append(1, bMenu, "a's item in b's menu", Ref(2));
    TVEKDisablePlugin(1);

    EXPECT_EQ(TVEKMenuHook(HostItemID("M", 0)), 0);
    EXPECT_EQ(gPicks, std::vector<Pick>{});
    // Plugin 1 is disabled, but the menu belongs to plugin 2, whose handler runs as 2. The menu
    // reference is null because the menu was created without one.
    EXPECT_EQ(TVEKMenuHook(HostItemID("B", 0)), 0);
    EXPECT_EQ(gPicks, (std::vector<Pick>{{nullptr, Ref(2), 2}}));

    ASSERT_EQ(TVEKEnablePlugin(1), 1);
    EXPECT_EQ(TVEKMenuHook(HostItemID("M", 0)), 0);
    // One pick before and one now: the pick made while the plugin was disabled was dropped, not
    // held back for later delivery.
    EXPECT_EQ(gPicks.size(), 2u);
}

TEST_F(Menus, AHandlerMayDestroyItsOwnMenuDuringThePick) {
    const TVEKMenuID menu = Create(1, "M");
    Append(1, menu, "close");
    Append(1, menu, "other");
    // Read in advance, since the host's menu will be gone when the id is tried a second time.
    const int id = HostItemID("M", 0);
    // Runs inside the handler and so as plugin 1, the owner; as the host, the destroy would do
    // nothing. Both the menu and the picked item vanish while TVEKMenuHook is still working on
    // them, so it must not read their records after the handler returns.
    gDuringPick = [&] {
        TVEKRemoveMenuItem(menu, 1);
        TVEKDestroyMenu(menu);
    };
    EXPECT_EQ(TVEKMenuHook(id), 0);
    EXPECT_EQ(gPicks.size(), 1u);
    EXPECT_EQ(ArgsOf(kSlotDestroyMenu).size(), 1u);
    // Must be emptied, since the function holds a reference to this test's local menu handle.
    gDuringPick = nullptr;
    EXPECT_EQ(TVEKMenuHook(id), 1) << "the item went with its menu";
    EXPECT_EQ(TVEKGetMyID(), 0);
}

// ---- Clearing, destroying, unloading -------------------------------------------------

TEST_F(Menus, ClearingRemovesOnlyTheCallersItemsAtTheirPositions) {
    const TVEKMenuID menu = Create(1, "M");
    // Gives the order a, b, a, a, b, with neighbouring items of one plugin, where a loop that
    // skips a position after removing would miss one.
    for (int plugin : {1, 2, 1, 1, 2}) Append(plugin, menu, plugin == 1 ? "a" : "b");
    env_.host.ClearCalls();

    As(2, [&] { TVEKClearAllMenuItems(menu); });  // not b's menu
    EXPECT_EQ(MenuSlotCalls(), 0u);

    As(1, [&] { TVEKClearAllMenuItems(menu); });
    const std::string host = HostHandle("M");
    // Each removal shifts the rest: a, b, a, a, b loses position 0 and becomes b, a, a, b, then
    // loses position 1 twice. The old positions 0, 2 and 3 would hit the wrong items.
    EXPECT_EQ(ArgsOf(kSlotRemoveItem), (Strings{host + ", 0", host + ", 1", host + ", 1"}));
    EXPECT_EQ(HostItems("M"), (Strings{"b", "b"}));
    EXPECT_EQ(Append(1, menu, "a again"), 0);

    // In the plugins menu anyone may clear, and clears only their own.
    Append(1, plugins_, "a");
    Append(2, plugins_, "b");
    env_.host.ClearCalls();
    As(2, [&] { TVEKClearAllMenuItems(plugins_); });
    EXPECT_EQ(ArgsOf(kSlotRemoveItem).size(), 1u);
    // M is a's item, made when the menu was created without a parent, so b's clearing leaves it
    // alone as well.
    EXPECT_EQ(HostItems("Plugins"), (Strings{"M", "a"}));
}

TEST_F(Menus, DestroyingByTheOwnerRemovesItsItemsThenTheMenuAndKeepsTheParentItem) {
    const TVEKMenuID menu = Create(1, "M");
    Append(1, menu, "a0");
    Append(2, menu, "b0");
    Append(1, menu, "a1");
    env_.host.ClearCalls();

    As(2, [&] { TVEKDestroyMenu(menu); });
    TVEKDestroyMenu(menu);  // the host does not own it either
    EXPECT_EQ(MenuSlotCalls(), 0u) << "not the owner: silently nothing";

    const std::string host = HostHandle("M");
    As(1, [&] { TVEKDestroyMenu(menu); });
    Strings order;
    // Slot and arguments are joined into one string so that a single comparison checks the order
    // across different slots.
    for (const auto& call : env_.host.Calls()) order.push_back(std::to_string(call.slot) + ": " + call.args);
    // The menu holds a0, b0, a1. Once a0 is gone from position 0, a1 has moved from 2 to 1, which
    // gives the second removal its position.
    EXPECT_EQ(order, (Strings{std::to_string(kSlotRemoveItem) + ": " + host + ", 0",
                              std::to_string(kSlotRemoveItem) + ": " + host + ", 1",
                              std::to_string(kSlotDestroyMenu) + ": " + host}))
        << "b's item goes with the menu, not one by one";
    EXPECT_EQ(HostItems("Plugins"), Strings{"M"}) << "the parent item stays";
    EXPECT_EQ(Append(1, menu, "x"), -1);
    As(1, [&] { TVEKDestroyMenu(menu); });  // twice: the handle is gone
    EXPECT_EQ(ArgsOf(kSlotDestroyMenu).size(), 1u);
    EXPECT_EQ(gErrors, Strings{});
}

// At unloading a plugin's own menus go with a single destroy each, without removing their items
// first, unlike TVEKDestroyMenu. In the host menus, which stay, its items are removed one at a
// time.
TEST_F(Menus, UnloadingDestroysThePluginsMenusWholeAndItsItemsInTheHostMenus) {
    const TVEKMenuID aMenu = Create(1, "A");  // also a's item 0 in Plugins
    Append(1, aMenu, "a0");
    const TVEKMenuID bMenu = Create(2, "B");  // b's item in Plugins
    Append(1, bMenu, "a's item in b's menu");
    Append(2, bMenu, "b0");
    Append(1, plugins_, "a1");
    ASSERT_EQ(HostItems("Plugins"), (Strings{"A", "B", "a1"}));
    // Taken before the shutdown, because a destroyed menu can no longer be found by name.
    const std::string aHost = HostHandle("A"), bHost = HostHandle("B"),
                      pluginsHost = HostHandle("Plugins");
    env_.host.ClearCalls();

    env_.host.Shutdown();  // a first, then b
    Strings order;
    for (const auto& call : env_.host.Calls())
        if (call.slot == kSlotDestroyMenu || call.slot == kSlotRemoveItem)
            order.push_back(std::to_string(call.slot) + ": " + call.args);
    const std::string destroy = std::to_string(kSlotDestroyMenu) + ": ";
    const std::string remove = std::to_string(kSlotRemoveItem) + ": ";
    // Plugins starts as A, B, a1. Removing position 0 leaves B, a1, so a1 goes from position 1,
    // and B is then at position 0 when b is unloaded.
    EXPECT_EQ(order, (Strings{destroy + aHost, remove + pluginsHost + ", 0",
                              remove + pluginsHost + ", 1",  // a1, after A went
                              destroy + bHost, remove + pluginsHost + ", 0"}))
        << "a's item in b's menu is left for b's menu to take along";
}

// An older host cannot destroy menus: TVEKDestroyMenu leaves the host's menu,
// the cleanup at unloading destroys it regardless.
TEST(SmallHostTable, DestroyLeavesTheHostMenuButUnloadingDestroysIt) {
    SimHost env;
    env.AddPlugin("plain", "a.tvk");
    env.host.Hooks().size = 920;
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    TVEKMenuID kept = nullptr;
    ASSERT_TRUE(RunAs(1, [&] {
                    const TVEKMenuID gone = TVEKCreateMenu("Gone", nullptr, 0, nullptr, nullptr);
                    TVEKAppendMenuItem(gone, "item", nullptr);
                    TVEKDestroyMenu(gone);
                    // The library forgets the menu although the host keeps it, so the handle is
                    // dead for the plugin.
                    EXPECT_EQ(TVEKAppendMenuItem(gone, "x", nullptr), -1) << "the record went";
                    kept = TVEKCreateMenu("Kept", nullptr, 0, nullptr, nullptr);
                }).ran);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(env.host.CallsTo(kSlotDestroyMenu).size(), 0u);
    EXPECT_EQ(env.host.CallsTo(kSlotRemoveItem).size(), 1u) << "its items still go one by one";

    env.host.Shutdown();
    // The one destroy is for Kept. Gone has no record left, so the cleanup cannot find it, and its
    // host menu stays.
    ASSERT_EQ(env.host.CallsTo(kSlotDestroyMenu).size(), 1u);
    EXPECT_EQ(env.host.Menus().size(), 3u) << "<Aircraft>, Plugins and the undestroyed Gone";
}

// ---- The aircraft menu ----------------------------------------------------------------

std::string AircraftMenuWarning(const std::string& name) {
    // The full log line expected when a plugin that does not belong to the aircraft asks for the
    // menu.
    return "Error: Non-aircraft plugin " + name + " failed to access the aircraft menu.";
}

// %s%n%x.tvk (1), main.tvk (2) and, once the user's aircraft is loaded, its
// plugin Alpha (3).
class AircraftMenu : public LibraryTest {
protected:
    // The ids do not follow the order of these calls: the second plugin added gets 1 and main.tvk
    // gets 2. The name with percent signs would garble the log line, or worse, if it were used as
    // a printf format.
    void Install() override {
        env_.AddPlugin("plain", "main.tvk");
        env_.AddPlugin("plain", "%s%n%x.tvk");  // a name that is no format
        env_.AddAircraftPlugin("plain", "Alpha");
        env_.SelectUserAircraft();
    }
    void SetUp() override {
        gErrors.clear();
        ASSERT_NO_FATAL_FAILURE(LibraryTest::SetUp());
        // The aircraft's plugin is loaded by this event and not by the start, so id 3 does not
        // exist before it.
        TVEKEventHook(3, 0, 1.0f);
        // Four because the host itself counts as a plugin, with id 0.
        ASSERT_EQ(TVEKCountPlugins(), 4);
        ASSERT_EQ(InfoOf(3).name, "Alpha/lin_x64/Alpha.tvk");
    }
    TVEKMenuID FindAs(int plugin) {
        // Starts as a non-null value, so a null result can only come from the call itself.
        TVEKMenuID menu = kBogusMenu;
        EXPECT_TRUE(RunAs(plugin, [&] { menu = TVEKFindAircraftMenu(); }).ran);
        return menu;
    }
    Strings Warnings() const { return LinesStartingWith(env_.host.Log(), "Error: "); }
};

// The warning is given once per plugin, not once in all: four refused requests, two of them from
// plugin 2, leave three lines in order of first asking.
TEST_F(AircraftMenu, OnlyTheAircraftsPluginsGetItOthersAreToldOnceInTheLog) {
    const TVEKMenuID aircraft = FindAs(3);
    EXPECT_NE(aircraft, nullptr);
    EXPECT_NE(aircraft, TVEKFindPluginsMenu());
    EXPECT_EQ(FindAs(3), aircraft);
    EXPECT_EQ(Warnings(), Strings{});

    EXPECT_EQ(FindAs(2), nullptr);
    EXPECT_EQ(FindAs(1), nullptr);
    EXPECT_EQ(FindAs(2), nullptr);
    EXPECT_EQ(TVEKFindAircraftMenu(), nullptr) << "the host is no aircraft plugin either";
    EXPECT_EQ(Warnings(), (Strings{AircraftMenuWarning("main.tvk"), AircraftMenuWarning("%s%n%x.tvk"),
                                   AircraftMenuWarning("Velkor")}));
}

TEST_F(AircraftMenu, AnAircraftPluginsItemsThereGoWhenTheAircraftIsUnloaded) {
    const TVEKMenuID aircraft = FindAs(3);
    ASSERT_NE(aircraft, nullptr);
    int index = -1;
    ASSERT_TRUE(RunAs(3, [&] {
                    index = TVEKAppendMenuItem(aircraft, "Doors", nullptr);
                    // The aircraft menu belongs to the host, and clearing is refused here even for
                    // the plugin's own item. The plugins menu is the exception that allows it.
                    TVEKClearAllMenuItems(aircraft);  // not its menu: nothing
                }).ran);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(env_.host.CallsTo(kSlotRemoveItem).size(), 0u);
    // The aircraft menu is made first and so stands at index 0; the assertion after this line
    // guards that assumption.
    const std::string host = FormatArg(env_.host.Menus()[0].handle);
    ASSERT_EQ(env_.host.Menus()[0].name, "<Aircraft>");
    env_.host.ClearCalls();

    // This event unloads the aircraft's plugin. Its item must be taken out singly, since the menu
    // itself lasts as long as the library.
    TVEKEventHook(8, 0, 1.0f);
    EXPECT_EQ(env_.host.CallsTo(kSlotRemoveItem),
              (std::vector<tvek_host::SlotCall>{{kSlotRemoveItem, host + ", 0"}}));
    EXPECT_TRUE(env_.host.Menus()[0].items.empty());

    // The next plugin with Alpha's id is no aircraft plugin.
    ASSERT_EQ(TVEKCountPlugins(), 3);
    env_.sim.AddFixture("plain", "Scenery/S1/plugins/Gamma/lin_x64/Gamma.tvk");
    // A named string, because the event carries only the address of its characters, which must
    // stay valid during the call.
    const std::string scenery = env_.sim.Root() + "Scenery/S1/";
    TVEKEventHook(12, reinterpret_cast<intptr_t>(scenery.c_str()), 1.0f);
    ASSERT_EQ(TVEKCountPlugins(), 4);
    // Id 3 now belongs to the scenery plugin. Neither Alpha's right to the menu nor its warning
    // state may carry over with the number, so Gamma gets null and a log line of its own.
    EXPECT_EQ(FindAs(3), nullptr);
    EXPECT_EQ(Warnings(), Strings{AircraftMenuWarning("Gamma/lin_x64/Gamma.tvk")});
}

}  // namespace
