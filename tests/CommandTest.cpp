// Commands: finding and creating them, running them (begin, end, once, the
// per-frame repeat of held ones), handlers around the host's handling, and
// what an unloaded plugin leaves behind.

#include <TVEK/TVEKHost.h>
#include <TVEK/TVEKPlugin.h>
#include <TVEK/TVEKUtilities.h>

#include "TVEKStandInHost.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace tvek_test;
using tvek_host::FormatArg;
using tvek_host::SlotCall;

constexpr int kSlotFindCommand = TVEK_STANDIN_SLOT(findCommand);
constexpr int kSlotBegin = TVEK_STANDIN_SLOT(commandBegin);
constexpr int kSlotContinue = TVEK_STANDIN_SLOT(commandContinue);
constexpr int kSlotEnd = TVEK_STANDIN_SLOT(commandEnd);
constexpr int kSlotLog = TVEK_STANDIN_SLOT(debugString);
constexpr int kEventHeldCommands = 9;

// These go to the library as its `before` argument. The tests also use them as plain truth values,
// so kBefore has to stay non-zero and kAfter zero.
constexpr int kBefore = 1;
constexpr int kAfter = 0;

using Names = std::vector<std::string>;

// A handler's refcon: what it is called in the record of calls, what it
// returns, and something to do inside its first call.
struct Handler {
    std::string name;
    int result = 1;
    std::function<void()> once;
};

struct Seen {
    std::string name;
    int phase;
    int self;  // TVEKGetMyID() inside the call
    TVEKCommandRef command;
};
// Global because Record is a plain function and its refcon is already taken by the Handler.
// Dispatch empties it first, so it holds the calls since the latest Dispatch, including those from
// hooks called directly inside a handler.
std::vector<Seen> g_seen;

// Notes the call before running the handler's action, so calls nested inside that action come
// after it in g_seen. The result is returned once the action has finished.
int Record(TVEKCommandRef command, TVEKCommandPhase phase, void* refcon) {
    Handler& handler = *static_cast<Handler*>(refcon);
    g_seen.push_back({handler.name, phase, TVEKGetMyID(), command});
    if (handler.once) {
        // The action is moved out and the member cleared before it runs. An action may have the
        // same command handled again, which calls this handler again; with `once` still set it
        // would recurse without end. The explicit nullptr is needed because a moved-from
        // std::function is not guaranteed to be empty.
        const auto action = std::move(handler.once);
        handler.once = nullptr;
        action();
    }
    return handler.result;
}

struct Dispatched {
    int result;
    Names names;
    // Lets a single EXPECT_EQ compare the hook's result together with the handlers called and
    // their order.
    bool operator==(const Dispatched&) const = default;
};

void PrintTo(const Dispatched& value, std::ostream* out) {
    *out << "result " << value.result << ", called " << testing::PrintToString(value.names);
}

// The host's side of handling a command: the hook with the given flags, and
// which handlers ran.
Dispatched Dispatch(TVEKCommandRef command, int before, int begin = 1, int end = 0) {
    // Emptying the record here means Dispatch must not be called from inside a handler, since the
    // outer handling's entries would be lost. Nested handling calls TVEKCommandHook directly
    // instead.
    g_seen.clear();
    // The hook takes `before` last, while Dispatch takes it second so that begin and end can have
    // defaults. Mixing up the two orders still compiles, as all three are ints.
    const int result = TVEKCommandHook(command, begin, end, before);
    Names names;
    for (const Seen& seen : g_seen) names.push_back(seen.name);
    return {result, names};
}

// Two plugins, 1 and 2, both enabled, and one command of the host.
class CommandTest : public LibraryTest {
protected:
    // g_seen outlives a single test, so it is emptied first. If the base set-up fails, the
    // assertion stops here before the library is used. The calls are cleared last so that finding
    // command_ does not show up among those a test checks.
    void SetUp() override {
        g_seen.clear();
        ASSERT_NO_FATAL_FAILURE(LibraryTest::SetUp());
        command_ = TVEKFindCommand("tvek/test/command");
        env_.host.ClearCalls();
    }

    // The library is given the address of `handler`, so the object must stay alive and in place
    // for as long as the command can still be dispatched.
    void Register(int plugin, Handler& handler, int before) {
        ASSERT_TRUE(RunAs(plugin, [&] {
                        TVEKRegisterCommandHandler(command_, Record, before, &handler);
                    }).ran);
    }
    // A registration is found by its plugin, command, function, side and refcon together, so the
    // arguments here must equal those given to Register.
    void Unregister(int plugin, Handler& handler, int before) {
        ASSERT_TRUE(RunAs(plugin, [&] {
                        TVEKUnregisterCommandHandler(command_, Record, before, &handler);
                    }).ran);
    }
    void As(int plugin, const std::function<void()>& code) { ASSERT_TRUE(RunAs(plugin, code).ran); }

    // The commands the host was told to begin, continue and end, in order,
    // as "begin x" with each handle's name.
    Names Running(const std::vector<std::pair<TVEKCommandRef, std::string>>& named) const {
        Names result;
        // Walks the recorded calls in order and drops those to other slots, such as finding a
        // command or logging. Handles are recognised by their printed address; one that is not in
        // `named` shows up as "?" and its arguments, so an unexpected command makes the comparison
        // fail instead of vanishing.
        for (const SlotCall& call : env_.host.Calls()) {
            const char* what = call.slot == kSlotBegin      ? "begin "
                               : call.slot == kSlotContinue ? "continue "
                               : call.slot == kSlotEnd      ? "end "
                                                            : nullptr;
            if (!what) continue;
            std::string name = "?" + call.args;
            for (const auto& [command, text] : named)
                if (call.args == FormatArg(static_cast<const void*>(command))) name = text;
            result.push_back(what + name);
        }
        return result;
    }

    TVEKCommandRef command_ = nullptr;
};

// ---- Finding and creating ---------------------------------------------------

TEST(CommandCreate, HostCommandPrefixIsReportedTwiceAndTheCommandMadeAllTheSame) {
    SimHost env;
    env.AddPlugin("errcb", "a.tvk");  // an error callback that logs
    env.AddPlugin("plain", "b.tvk");  // none
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);

    // This line comes from a.tvk's own error callback, so it is expected for plugin 1 only. b.tvk
    // has no such callback, and for it the library's log line is the whole report.
    const std::string error =
        "fx a.tvk: error Plugin is illegally registering a command with the prefix sim/";
    const std::string warning = "]: It is illegal to register a command starting with sim/";
    struct Case {
        const char* name;
        bool reported;
    };
    // Only an exact "sim/" at the very start counts. The bare prefix is reported; a capital S, a
    // missing slash, a longer first part, the prefix further along and an empty name are not.
    const Case cases[] = {
        {"sim/custom/thing", true}, {"sim/", true},   {"Sim/custom/thing", false},
        {"sim", false},             {"simx/a", false}, {"tvek/sim/a", false},
        {"", false},
    };
    for (const Case& c : cases) {
        for (int plugin : {1, 2}) {
            SCOPED_TRACE(std::string(c.name) + " as plugin " + std::to_string(plugin));
            const size_t mark = env.host.Log().size();
            // Cleared on every round so that the comparison below sees exactly one call. The
            // TVEKFindCommand at the end of the round adds another, which is why it comes after
            // that comparison.
            env.host.ClearCalls();
            TVEKCommandRef made = nullptr;
            ASSERT_TRUE(RunAs(plugin, [&] { made = TVEKCreateCommand(c.name, "What it does"); }).ran);

            const std::string me = plugin == 1 ? "a.tvk" : "b.tvk";
            Names expected;
            if (c.reported && plugin == 1) expected.push_back(error);
            if (c.reported) expected.push_back("[" + me + warning);
            EXPECT_EQ(Lines(env.host.Log().substr(mark)), expected);
            // The command is asked for even when its name was reported. Creating ends with 1 and
            // carries the description, whereas finding sends a null description and 0.
            EXPECT_EQ(env.host.CallsTo(kSlotFindCommand),
                      (std::vector<SlotCall>{
                          {kSlotFindCommand, FormatArg(c.name) + ", \"What it does\", 1"}}));
            EXPECT_NE(made, nullptr);
            EXPECT_EQ(made, TVEKFindCommand(c.name)) << "the host's handle, unchanged";
        }
    }
}

TEST(CommandCreate, FindAsksTheHostWithoutDescriptionAndReturnsItsAnswer) {
    SimHost env;
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    env.host.ClearCalls();
    TVEKCommandRef found = TVEKFindCommand("sim/flight_controls/flaps_down");
    EXPECT_EQ(env.host.Calls(),
              (std::vector<SlotCall>{
                  {kSlotFindCommand, "\"sim/flight_controls/flaps_down\", (null), 0"}}));
    EXPECT_NE(found, nullptr);
    EXPECT_EQ(env.host.Log().find("illegal"), std::string::npos) << "finding reports nothing";

    env.host.SetResult(kSlotFindCommand, 0);
    EXPECT_EQ(TVEKFindCommand("tvek/none"), nullptr);
    EXPECT_EQ(TVEKCreateCommand("tvek/none", "d"), nullptr) << "a refusal is passed on";
}

// ---- Running commands --------------------------------------------------------

TEST_F(CommandTest, BeginEndAndOnceTellTheHostAndOnlyHeldCommandsRepeat) {
    TVEKCommandRef other = TVEKFindCommand("tvek/test/other");
    const auto names = std::vector<std::pair<TVEKCommandRef, std::string>>{{command_, "c"},
                                                                           {other, "o"}};
    auto frame = [] { EXPECT_EQ(TVEKEventHook(kEventHeldCommands, 0, 1.0f), 1); };
    // Clearing comes after both commands were found, and the log mark is taken just before the
    // first begin, so everything checked below was caused by the steps in between.
    env_.host.ClearCalls();
    const size_t logMark = env_.host.Log().size();

    As(1, [&] {
        TVEKCommandBegin(command_);
        TVEKCommandBegin(command_);  // held once, but the host hears both
    });
    frame();
    frame();
    As(1, [&] { TVEKCommandEnd(command_); });
    frame();  // ended once: no longer held
    As(1, [&] { TVEKCommandOnce(command_); });
    frame();  // once: nothing held
    As(2, [&] { TVEKCommandEnd(other); });  // never begun: the host still hears it
    frame();

    // Two begins still give only one continue a frame, and a single end stops the repeating, so
    // holding is not counted. The three frames after that end add nothing. TVEKCommandOnce appears
    // as a begin and an end with no continue between them.
    EXPECT_EQ(Running(names), (Names{"begin c", "begin c", "continue c", "continue c", "end c",
                                     "begin c", "end c", "end o"}));
    EXPECT_EQ(env_.host.Log().substr(logMark), "") << "all of it silent";
}

TEST_F(CommandTest, HeldCommandsRepeatByPluginThenAddressAndNotWhileDisabled) {
    // The stand-in hands out rising addresses: x < y < z.
    TVEKCommandRef x = TVEKFindCommand("x"), y = TVEKFindCommand("y"), z = TVEKFindCommand("z");
    ASSERT_LT(x, y);
    ASSERT_LT(y, z);
    const auto names =
        std::vector<std::pair<TVEKCommandRef, std::string>>{{x, "x"}, {y, "y"}, {z, "z"}};
    // Started in the order x, z, y, with x held by plugin 2. The repeat comes out as y, z, x:
    // plugin 1 first, its commands by rising address, then plugin 2. The order of the begins plays
    // no part.
    As(2, [&] { TVEKCommandBegin(x); });
    As(1, [&] {
        TVEKCommandBegin(z);
        TVEKCommandBegin(y);
    });
    env_.host.ClearCalls();

    env_.host.RunFrames(1, 0.05f);
    EXPECT_EQ(Running(names), (Names{"continue y", "continue z", "continue x"}));

    env_.host.ClearCalls();
    // Running would also list an end, so the lone "continue x" shows that disabling a plugin
    // pauses its held commands without ending them in the host.
    TVEKDisablePlugin(1);
    env_.host.RunFrames(1, 0.05f);
    EXPECT_EQ(Running(names), (Names{"continue x"})) << "held, but not repeated while disabled";

    env_.host.ClearCalls();
    ASSERT_EQ(TVEKEnablePlugin(1), 1);
    env_.host.RunFrames(1, 0.05f);
    EXPECT_EQ(Running(names), (Names{"continue y", "continue z", "continue x"}))
        << "still held after the pause";
}

// Continuing a command runs its handlers in the host, and they may end and
// begin commands right then.
TEST_F(CommandTest, CommandsEndedOrBegunWhileTheHostContinuesOneAreTakenAsTheyAreNow) {
    TVEKCommandRef w = TVEKFindCommand("w"), x = TVEKFindCommand("x"), y = TVEKFindCommand("y"),
                   z = TVEKFindCommand("z");
    const auto names = std::vector<std::pair<TVEKCommandRef, std::string>>{
        {w, "w"}, {x, "x"}, {y, "y"}, {z, "z"}};
    As(1, [&] {
        TVEKCommandBegin(x);
        TVEKCommandBegin(y);
        TVEKCommandBegin(z);
    });
    // Limits the change to the first continue; otherwise every later one would end and begin the
    // commands again. The hook captures locals by reference, so it is removed before the test
    // ends.
    bool acted = false;
    env_.host.OnCall([&](const SlotCall& call) {
        if (acted || call.slot != kSlotContinue) return;
        acted = true;
        RunAs(1, [&] {
            TVEKCommandEnd(x);  // the one being continued
            TVEKCommandEnd(y);  // the next one
            TVEKCommandBegin(w);
        });
    });
    env_.host.ClearCalls();
    TVEKEventHook(kEventHeldCommands, 0, 1.0f);
    TVEKEventHook(kEventHeldCommands, 0, 1.0f);
    env_.host.OnCall(nullptr);

    // In the first event x is continued and its hook ends x and y and begins w. So y is skipped
    // although it was held when the event began, and z still gets its turn. w has a lower address
    // than x and waits for the second event, which continues w and then z.
    EXPECT_EQ(Running(names), (Names{"continue x", "end x", "end y", "begin w", "continue z",
                                     "continue w", "continue z"}));
}

// ---- Handlers ------------------------------------------------------------------

TEST_F(CommandTest, BeforeHandlersRunNewestFirstAfterHandlersOldestFirst) {
    Handler b1{"b1"}, b2{"b2"}, a1{"a1"}, a2{"a2"};
    Register(1, b1, kBefore);
    Register(2, b2, kBefore);
    Register(1, a1, kAfter);
    Register(2, a2, kAfter);

    // b1 was registered before b2, yet b2 runs first on this side. On the other side a1, also the
    // older, runs first, so the newest registration lies closest to the front here and furthest
    // from it there.
    EXPECT_EQ(Dispatch(command_, kBefore), (Dispatched{1, {"b2", "b1"}}));
    // Each handler runs as its own plugin and gets the command back.
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].self, 2);
    EXPECT_EQ(g_seen[1].self, 1);
    EXPECT_EQ(g_seen[0].command, command_);
    EXPECT_EQ(TVEKGetMyID(), 0) << "the host is current again";

    EXPECT_EQ(Dispatch(command_, kAfter), (Dispatched{1, {"a1", "a2"}}));
    EXPECT_EQ(g_seen[0].self, 1);
}

TEST_F(CommandTest, PhaseFollowsTheFlagsEndFirst) {
    Handler b{"b"}, a{"a"};
    Register(1, b, kBefore);
    Register(2, a, kAfter);
    struct Case {
        int begin, end, phase;
    };
    const Case cases[] = {
        {1, 0, TVEK_COMMAND_BEGIN},
        {0, 0, TVEK_COMMAND_CONTINUE},
        {0, 1, TVEK_COMMAND_END},
        {1, 1, TVEK_COMMAND_END},
        {7, -3, TVEK_COMMAND_END},  // any non-zero value is a set flag
    };
    // Every pair of flags is tried on both sides. Each side has one handler, so a single entry in
    // g_seen also shows that the other side's handler was not called.
    for (const Case& c : cases) {
        for (int before : {kBefore, kAfter}) {
            SCOPED_TRACE(testing::Message() << "begin " << c.begin << " end " << c.end
                                            << " before " << before);
            EXPECT_EQ(Dispatch(command_, before, c.begin, c.end).result, 1);
            ASSERT_EQ(g_seen.size(), 1u);
            EXPECT_EQ(g_seen[0].phase, c.phase);
        }
    }
}

TEST_F(CommandTest, AHandlerReturningZeroStopsTheRestAndTheCommand) {
    // b2 and a1 return 0. Before handlers run as b3, b2 and stop there, so b1 is never reached;
    // after handlers stop at a1, the very first. Either way the hook passes the 0 on to the host.
    Handler b1{"b1"}, b2{"b2", 0}, b3{"b3"}, a1{"a1", 0}, a2{"a2"};
    Register(1, b1, kBefore);
    Register(2, b2, kBefore);
    Register(1, b3, kBefore);
    Register(1, a1, kAfter);
    Register(2, a2, kAfter);

    EXPECT_EQ(Dispatch(command_, kBefore), (Dispatched{0, {"b3", "b2"}}));
    EXPECT_EQ(Dispatch(command_, kAfter), (Dispatched{0, {"a1"}}));
    EXPECT_EQ(TVEKGetMyID(), 0);

    // Handlers belong to their command and their side of the host's handling.
    TVEKCommandRef other = TVEKFindCommand("tvek/test/other");
    EXPECT_EQ(Dispatch(other, kBefore), (Dispatched{1, {}}));
    EXPECT_EQ(Dispatch(other, kAfter), (Dispatched{1, {}}));
}

TEST_F(CommandTest, HandlersOfADisabledPluginAreSkippedAndKeepTheirPlace) {
    Handler b1{"b1"}, b2{"b2", 0}, b3{"b3"};
    Register(1, b1, kBefore);
    Register(2, b2, kBefore);  // would stop the command
    Register(1, b3, kBefore);

    // b2 would stop the command, so a result of 1 shows that its return value is left out along
    // with its call. Once plugin 2 is enabled again, b2 is back between b3 and b1 without
    // registering anew, and stops the walk there.
    TVEKDisablePlugin(2);
    EXPECT_EQ(Dispatch(command_, kBefore), (Dispatched{1, {"b3", "b1"}}));
    ASSERT_EQ(TVEKEnablePlugin(2), 1);
    EXPECT_EQ(Dispatch(command_, kBefore), (Dispatched{0, {"b3", "b2"}}));
}

TEST_F(CommandTest, UnregisteringRemovesOneRegistrationOfTheCallingPluginOnly) {
    Handler h{"h"}, other{"other"};
    Register(1, h, kBefore);
    Register(1, h, kBefore);  // not tested: runs twice
    EXPECT_EQ(Dispatch(command_, kBefore).names, (Names{"h", "h"}));

    Unregister(2, h, kBefore);  // another plugin's registration
    // Each of these calls comes from the right plugin but differs from the registration in one
    // respect: refcon, side or command. One difference is enough for nothing to be removed, and
    // both registrations of h remain.
    As(1, [&] {
        TVEKUnregisterCommandHandler(command_, Record, kBefore, &other);       // other refcon
        TVEKUnregisterCommandHandler(command_, Record, kAfter, &h);            // other side
        TVEKUnregisterCommandHandler(TVEKFindCommand("x"), Record, kBefore, &h);  // other command
    });
    EXPECT_EQ(Dispatch(command_, kBefore).names, (Names{"h", "h"})) << "nothing matched";

    // The two registrations are identical, and one call removes just one of them. A handler
    // registered twice therefore has to be unregistered twice.
    Unregister(1, h, kBefore);
    EXPECT_EQ(Dispatch(command_, kBefore).names, (Names{"h"}));
    Unregister(1, h, kBefore);
    Unregister(1, h, kBefore);  // none left: silent
    EXPECT_EQ(Dispatch(command_, kBefore), (Dispatched{1, {}}));
}

TEST_F(CommandTest, NullHandlerIsNotRegistered) {
    Handler h{"h"};
    // A null function is dropped at registration; were it kept, handling the command would have to
    // call it. Registering h afterwards shows that the list still works.
    As(1, [&] { TVEKRegisterCommandHandler(command_, nullptr, kBefore, &h); });
    Register(1, h, kBefore);
    EXPECT_EQ(Dispatch(command_, kBefore), (Dispatched{1, {"h"}}));
}

// Handlers h0 to h3 of plugin 1, in calling order on either side; h1 changes
// the list while the command is being handled.
struct ChangeCase {
    const char* what;
    // Numbers of handlers, h0 to h3, rather than positions in the library's list, so they mean the
    // same on both sides.
    std::vector<int> removedByH1;
    bool h1DispatchesAgain;  // h1 has the host handle the command again first
    std::vector<int> removedInside;  // by h2, during that inner handling
    // Every call made during the first Dispatch, with those of the inner handling in the place
    // where they happened.
    Names called;
    // The calls of a second Dispatch. The `once` actions are used up by then, so it shows the list
    // as the changes left it.
    Names calledNextTime;
};

class CommandChangeDuringDispatch : public CommandTest,
                                    public ::testing::WithParamInterface<int> {};

TEST_P(CommandChangeDuringDispatch, RemovedHandlersAreNeverCalledAndTheWalkGoesOn) {
    const int before = GetParam();
    const ChangeCase cases[] = {
        {"h1 removes itself", {1}, false, {}, {"h0", "h1", "h2", "h3"}, {"h0", "h2", "h3"}},
        {"h1 removes the next one", {2}, false, {}, {"h0", "h1", "h3"}, {"h0", "h1", "h3"}},
        {"h1 removes an earlier one", {0}, false, {}, {"h0", "h1", "h2", "h3"}, {"h1", "h2", "h3"}},
        {"h1 removes the last one", {3}, false, {}, {"h0", "h1", "h2"}, {"h0", "h1", "h2"}},
        {"h1 removes itself and the next", {1, 2}, false, {}, {"h0", "h1", "h3"}, {"h0", "h3"}},
        {"h1 removes all", {0, 1, 2, 3}, false, {}, {"h0", "h1"}, {}},
        {"inside a nested handling, h2 removes h1 and itself",
         {},
         true,
         {1, 2},
         {"h0", "h1", "h0", "h1", "h2", "h3", "h3"},
         {"h0", "h3"}},
        {"inside a nested handling, h2 removes the rest",
         {},
         true,
         {2, 3},
         {"h0", "h1", "h0", "h1", "h2"},
         {"h0", "h1"}},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.what);
        Handler h[4] = {{"h0"}, {"h1"}, {"h2"}, {"h3"}};
        // Before handlers run newest first: register them the other way round.
        for (int i = 0; i < 4; ++i) Register(1, h[before ? 3 - i : i], before);

        auto removeAll = [&](const std::vector<int>& which) {
            // Runs inside a handler of plugin 1, which is then the current plugin, so the
            // registrations match without RunAs.
            for (int i : which) TVEKUnregisterCommandHandler(command_, Record, before, &h[i]);
        };
        // In the first nested case h0 and h1 run, then the inner handling calls h0, h1, h2 and h3.
        // The inner h1 does nothing more because its action is already used up, and h2 removes h1
        // and itself. Back outside, the walk has to go on from h1, which is no longer registered,
        // pass over h2 and call h3: h0 h1, h0 h1 h2 h3, h3.
        h[1].once = [&] {
            if (c.h1DispatchesAgain) {
                h[2].once = [&] { removeAll(c.removedInside); };
                TVEKCommandHook(command_, 0, 0, before);
            }
            removeAll(c.removedByH1);
        };
        EXPECT_EQ(Dispatch(command_, before), (Dispatched{1, c.called}));
        EXPECT_EQ(TVEKGetMyID(), 0);
        EXPECT_EQ(Dispatch(command_, before), (Dispatched{1, c.calledNextTime}));

        // The handlers are gone when this round ends, so none may stay registered into the next
        // one with a refcon to a dead object. Unregistering those a case already removed does
        // nothing.
        for (Handler& handler : h) Unregister(1, handler, before);
        ASSERT_EQ(Dispatch(command_, before), (Dispatched{1, {}}));
    }
}

INSTANTIATE_TEST_SUITE_P(BothSides, CommandChangeDuringDispatch, ::testing::Values(kBefore, kAfter),
                         [](const testing::TestParamInfo<int>& info) {
                             return info.param ? "Before" : "After";
                         });

TEST_F(CommandTest, HandlersRegisteredDuringTheHandlingFirstRunTheNextTime) {
    Handler b0{"b0"}, b1{"b1"}, bNew{"b-new"}, a0{"a0"}, a1{"a1"}, aNew{"a-new"};
    // b1 goes in first so that b0, being newer, runs first and makes its change while b1 is still
    // to come. For the after side, a0 has to be registered first to get the same effect.
    Register(1, b1, kBefore);
    Register(1, b0, kBefore);
    Register(1, a0, kAfter);
    Register(1, a1, kAfter);
    // A new before handler belongs ahead of b0, a place the walk has already passed. It is left
    // out of this handling and leads the next one.
    b0.once = [&] { TVEKRegisterCommandHandler(command_, Record, kBefore, &bNew); };
    a0.once = [&] {
        TVEKRegisterCommandHandler(command_, Record, kAfter, &aNew);
        // Taken out and put back: now the newest, so not called this time.
        TVEKUnregisterCommandHandler(command_, Record, kAfter, &a1);
        TVEKRegisterCommandHandler(command_, Record, kAfter, &a1);
    };

    EXPECT_EQ(Dispatch(command_, kBefore), (Dispatched{1, {"b0", "b1"}}));
    EXPECT_EQ(Dispatch(command_, kBefore), (Dispatched{1, {"b-new", "b0", "b1"}}));
    // New after handlers go to the end, where a walk to the end of the list would still reach
    // them, so the library has to tell them from those present at the start. a1 is registered
    // afresh, loses its old place and comes behind a-new the next time.
    EXPECT_EQ(Dispatch(command_, kAfter), (Dispatched{1, {"a0"}}));
    EXPECT_EQ(Dispatch(command_, kAfter), (Dispatched{1, {"a0", "a-new", "a1"}}));
}

TEST_F(CommandTest, AHandlerMayRunCommandsAndHaveThemHandledInside) {
    TVEKCommandRef inner = TVEKFindCommand("tvek/test/inner");
    Handler outer{"outer"}, innerHandler{"inner"};
    Register(1, outer, kBefore);
    ASSERT_TRUE(RunAs(2, [&] {
                    TVEKRegisterCommandHandler(inner, Record, kBefore, &innerHandler);
                }).ran);
    // What a host does when a plugin runs a command: its hooks around it.
    outer.once = [&] {
        TVEKCommandOnce(inner);
        // Called directly because Dispatch would empty g_seen and lose the outer handler's entry.
        // Plugin 2 is current while the inner handler runs, and plugin 1 has to be current again
        // when the hook returns.
        EXPECT_EQ(TVEKCommandHook(inner, 1, 0, kBefore), 1);
        EXPECT_EQ(TVEKGetMyID(), 1) << "back in the outer handler's plugin";
    };
    EXPECT_EQ(Dispatch(command_, kBefore), (Dispatched{1, {"outer", "inner"}}));
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[1].self, 2);
    EXPECT_EQ(g_seen[1].command, inner);
}

// ---- Unloading ---------------------------------------------------------------------

// A reload unloads every plugin and loads them again under the same ids: what
// the old plugins held or registered must not pass to the new ones.
TEST_F(CommandTest, UnloadEndsWhatThePluginHeldRightAfterItsStopAndDropsItsHandlers) {
    TVEKCommandRef x = TVEKFindCommand("x"), y = TVEKFindCommand("y"), z = TVEKFindCommand("z");
    // y is begun before x, so "end x" ahead of "end y" in the result shows the order of addresses
    // and not that of the begins.
    As(1, [&] {
        TVEKCommandBegin(y);
        TVEKCommandBegin(x);
    });
    As(2, [&] { TVEKCommandBegin(z); });
    Handler b1{"b1"}, a1{"a1"}, b2{"b2"};
    Register(1, b1, kBefore);
    Register(1, a1, kAfter);
    Register(2, b2, kBefore);

    std::vector<int> currentWhileEnding;
    env_.host.OnCall([&](const SlotCall& call) {
        if (call.slot == kSlotEnd) currentWhileEnding.push_back(TVEKGetMyID());
    });
    env_.host.ClearCalls();
    // This only asks for the reload; the event hook on the next line carries it out. The OnCall
    // hook stays in place until both are done so that it sees every end.
    TVEKReloadPlugins();
    TVEKEventHook(0, 0, 1.0f);  // the reload happens at the end of the flight loops
    env_.host.OnCall(nullptr);

    // The fixture logs "fx <label>: stop id=<id>" from its stop entry point.
    const std::string stopLine = ": stop id=";
    const std::string logged = "\"fx ";
    Names order;
    for (const SlotCall& call : env_.host.Calls()) {
        // Takes the plugin's label out of the logged text. In "fx a.tvk: stop id=1, whose recorded
        // argument opens with a quote, the prefix is 4 characters long and the stop text starts at
        // 9, so 5 characters, a.tvk, are left.
        const size_t stop = call.args.find(stopLine);
        if (call.slot == kSlotLog && stop != std::string::npos)
            order.push_back("stop " + call.args.substr(logged.size(), stop - logged.size()));
        for (const auto& [command, name] : {std::pair{x, "x"}, {y, "y"}, {z, "z"}})
            if (call.slot == kSlotEnd && call.args == FormatArg(static_cast<const void*>(command)))
                order.push_back(std::string("end ") + name);
    }
    // By address within a plugin; each plugin's right after its stop.
    EXPECT_EQ(order, (Names{"stop a.tvk", "end x", "end y", "stop b.tvk", "end z"}));
    EXPECT_EQ(currentWhileEnding, (std::vector<int>{0, 0, 0})) << "ended with the host current";

    ASSERT_EQ(TVEKCountPlugins(), 3);
    // The new plugin 1 must be enabled for the checks below to mean anything: held commands of a
    // disabled plugin are not repeated and its handlers are skipped, so leftovers would go
    // unnoticed.
    ASSERT_EQ(TVEKIsPluginEnabled(1), 1);
    env_.host.ClearCalls();
    TVEKEventHook(kEventHeldCommands, 0, 1.0f);
    EXPECT_EQ(env_.host.CallsTo(kSlotContinue), std::vector<SlotCall>{}) << "nothing held";
    EXPECT_EQ(Dispatch(command_, kBefore), (Dispatched{1, {}}));
    EXPECT_EQ(Dispatch(command_, kAfter), (Dispatched{1, {}}));
}

TEST_F(CommandTest, UnloadLeavesWhatOtherPluginsHoldAndRegistered) {
    // An aircraft plugin: loaded as plugin 3 with the aircraft, unloaded alone
    // when the aircraft goes.
    env_.AddAircraftPlugin("plain", "Acf");
    env_.SelectUserAircraft();
    TVEKEventHook(3, 0, 1.0f);
    // Makes sure that the aircraft plugin really was loaded and enabled as 3 before commands and
    // handlers are given to it.
    ASSERT_EQ(TVEKIsPluginEnabled(3), 1);

    TVEKCommandRef x = TVEKFindCommand("x"), y = TVEKFindCommand("y");
    const auto names = std::vector<std::pair<TVEKCommandRef, std::string>>{{x, "x"}, {y, "y"}};
    Handler b1{"b1"}, b3{"b3"}, a3{"a3"};
    Register(1, b1, kBefore);
    Register(3, b3, kBefore);
    Register(3, a3, kAfter);
    As(1, [&] { TVEKCommandBegin(y); });
    // Plugin 3 holds x and plugin 1 holds y, and both have a handler before the host's handling.
    // Unloading only plugin 3 must therefore sort entries by owner instead of clearing whole
    // lists.
    As(3, [&] { TVEKCommandBegin(x); });
    env_.host.ClearCalls();

    TVEKEventHook(8, 0, 1.0f);
    ASSERT_EQ(TVEKCountPlugins(), 3);
    TVEKEventHook(kEventHeldCommands, 0, 1.0f);
    // "end x" comes from unloading plugin 3, and "continue y" from the repeat event after it.
    // There is no "end y" and no "continue x": plugin 1 keeps its command, and nothing of plugin
    // 3's is repeated.
    EXPECT_EQ(Running(names), (Names{"end x", "continue y"}));
    EXPECT_EQ(Dispatch(command_, kBefore), (Dispatched{1, {"b1"}}));
    EXPECT_EQ(Dispatch(command_, kAfter), (Dispatched{1, {}}));
}

}  // namespace
