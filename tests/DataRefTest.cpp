// Datarefs: finding them, typed reads and writes through the publisher's
// accessors (called as the publisher), publishing and giving names up,
// takeover in the same record, the handle test, the build string written at
// start-up, and what an unloaded plugin leaves behind.

#include <TVEK/TVEKDataAccess.h>
#include <TVEK/TVEKHost.h>
#include <TVEK/TVEKPlugin.h>

#include "TVEKStandInHost.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace tvek_test;
using Texts = std::vector<std::string>;

// These texts are compared as whole strings with what the error callback receives, so they must
// match the library's messages letter for letter, spelling included.
constexpr const char* kAlreadyRegistered = "Dataref is already registered by someone else.";
constexpr const char* kIllegal = "Dataref is illegal and cannot be unregistered.";
constexpr const char* kNotOwned = "Dataref is not owned by you - you cannot unregsiter.";

// ---- A publisher's accessors ----------------------------------------------
//
// Reads and writes get different reference constants, so a mix-up shows.
// Every call is written down with the plugin that was current during it.

struct Seen {
    // The two lists grow together: calls[i] was made while plugin current[i] was the current one.
    Texts calls;
    std::vector<int> current;
    void Add(std::string call) {
        calls.push_back(std::move(call));
        // The id is asked for inside the accessor, so it is the one in force during the call. Host
        // code outside any plugin gives 0.
        current.push_back(TVEKGetMyID());
    }
};

// What each reader returns: distinct per kind, so that a read reaching the
// wrong accessor shows.
constexpr int kInt = 11;
// 2.5 and 3.25 are exact in binary, so the tests can compare them with plain equality, also after
// the float is widened to double.
constexpr float kFloat = 2.5f;
constexpr double kDouble = 3.25;
// The array readers return these counts without touching the buffer. They are larger than the 2, 3
// and 4 elements ReadAll asks for, so a library that cut the result down to the request would
// fail.
constexpr int kIntArrayCount = 44;
constexpr int kFloatArrayCount = 55;
constexpr int kDataCount = 66;

// Builds the tail of a call's text, starting with a space so that it can follow the accessor's
// name. Offset 1 and count 2 on g_ints give the formatted address, then "1 2". Expected texts are
// made with the same function, so equal text means the same buffer arrived.
std::string Args(const void* values, int offset, int n) {
    return " " + tvek_host::FormatArg(values) + " " + std::to_string(offset) + " " +
           std::to_string(n);
}

// The constant is used unchecked: whoever registers these accessors must pass a Seen that is still
// alive whenever the handle is read or written.
Seen& As(void* refcon) { return *static_cast<Seen*>(refcon); }

// The comma operator writes the call down first and then yields the constant, which keeps each
// reader to one expression.
int ReadInt(void* r) { return As(r).Add("readInt"), kInt; }
void WriteInt(void* r, int v) { As(r).Add("writeInt " + std::to_string(v)); }
float ReadFloat(void* r) { return As(r).Add("readFloat"), kFloat; }
// Floats go through FormatArg, doubles through std::to_string, which prints six decimals. That is
// why the tests expect "0.5" for the float but "1.500000" for the double.
void WriteFloat(void* r, float v) { As(r).Add("writeFloat " + tvek_host::FormatArg(v)); }
double ReadDouble(void* r) { return As(r).Add("readDouble"), kDouble; }
void WriteDouble(void* r, double v) { As(r).Add("writeDouble " + std::to_string(v)); }
int ReadIntArray(void* r, int* v, int o, int m) {
    return As(r).Add("readIntArray" + Args(v, o, m)), kIntArrayCount;
}
void WriteIntArray(void* r, int* v, int o, int c) { As(r).Add("writeIntArray" + Args(v, o, c)); }
int ReadFloatArray(void* r, float* v, int o, int m) {
    return As(r).Add("readFloatArray" + Args(v, o, m)), kFloatArrayCount;
}
void WriteFloatArray(void* r, float* v, int o, int c) {
    As(r).Add("writeFloatArray" + Args(v, o, c));
}
int ReadData(void* r, void* v, int o, int m) { return As(r).Add("readData" + Args(v, o, m)), kDataCount; }
void WriteData(void* r, void* v, int o, int c) { As(r).Add("writeData" + Args(v, o, c)); }

// This value also serves as the type bits a fully equipped dataref must report back from
// TVEKGetDataRefTypes.
constexpr int kAllKinds = TVEK_TYPE_INT | TVEK_TYPE_FLOAT | TVEK_TYPE_DOUBLE |
                          TVEK_TYPE_FLOAT_ARRAY | TVEK_TYPE_INT_ARRAY | TVEK_TYPE_DATA;

// Publishes name as the current plugin, with the accessors of the kinds in
// offered only; the type bits reported are offered as well.
TVEKDataRef Publish(const char* name, int offered, int writable, Seen* reads, Seen* writes) {
    // The accessors have different function pointer types, so the parameter is generic. The
    // conditional turns nullptr into the matching pointer type for a kind that is not offered.
    auto pick = [offered](int kind, auto accessor) {
        return (offered & kind) ? accessor : nullptr;
    };
    // The order is fixed by the library's signature: reader then writer for each kind, then the
    // constant for reads and the one for writes. With offered 0 all twelve accessors are null. The
    // owner is whichever plugin is current here, so a direct call from a test publishes as the
    // host.
    return TVEKRegisterDataAccessor(
        name, offered, writable, pick(TVEK_TYPE_INT, &ReadInt), pick(TVEK_TYPE_INT, &WriteInt),
        pick(TVEK_TYPE_FLOAT, &ReadFloat), pick(TVEK_TYPE_FLOAT, &WriteFloat),
        pick(TVEK_TYPE_DOUBLE, &ReadDouble), pick(TVEK_TYPE_DOUBLE, &WriteDouble),
        pick(TVEK_TYPE_INT_ARRAY, &ReadIntArray), pick(TVEK_TYPE_INT_ARRAY, &WriteIntArray),
        pick(TVEK_TYPE_FLOAT_ARRAY, &ReadFloatArray),
        pick(TVEK_TYPE_FLOAT_ARRAY, &WriteFloatArray), pick(TVEK_TYPE_DATA, &ReadData),
        pick(TVEK_TYPE_DATA, &WriteData), reads, writes);
}

// Publishes as a plugin, inside its own code.
TVEKDataRef PublishAs(int plugin, const char* name, Seen* reads, Seen* writes,
                      int offered = kAllKinds, int writable = 1) {
    // If the plugin's code does not run, the expectation below fails without stopping the test,
    // and the caller gets this null.
    TVEKDataRef handle = nullptr;
    EXPECT_TRUE(RunAs(plugin, [&] { handle = Publish(name, offered, writable, reads, writes); }).ran);
    return handle;
}

// The buffers the array reads and writes pass, so that a test can tell that
// the library passes them on unchanged.
int g_ints[4];
float g_floats[4];
char g_bytes[4];

// The six reads, in the order int, float, double, int array, float array,
// bytes; each read's result as a double.
std::vector<double> ReadAll(TVEKDataRef handle) {
    // The elements of a braced list are evaluated from left to right, so the six calls are logged
    // in a fixed order that tests can compare. Offset and count differ within each call and
    // between kinds, so swapped or misrouted arguments change the logged text.
    return {static_cast<double>(TVEKGetDatai(handle)), TVEKGetDataf(handle), TVEKGetDatad(handle),
            static_cast<double>(TVEKGetDatavi(handle, g_ints, 1, 2)),
            static_cast<double>(TVEKGetDatavf(handle, g_floats, 2, 3)),
            static_cast<double>(TVEKGetDatab(handle, g_bytes, 3, 4))};
}

// The array calls use the same buffers, offsets and counts as ReadAll, so one expected argument
// text serves for the read and the write of a kind.
void WriteAll(TVEKDataRef handle) {
    TVEKSetDatai(handle, 7);
    TVEKSetDataf(handle, 0.5f);
    TVEKSetDatad(handle, 1.5);
    TVEKSetDatavi(handle, g_ints, 1, 2);
    TVEKSetDatavf(handle, g_floats, 2, 3);
    TVEKSetDatab(handle, g_bytes, 3, 4);
}

// This is what ReadAll gives when no accessor is reached, whether the handle is quiet, foreign or
// null.
const std::vector<double> kNothingRead(6, 0.0);

// Three plain plugins, ids 1 to 3, each with an error callback installed by
// the test that writes down what it is told.
class DataRefs : public LibraryTest {
protected:
    void Install() override {
        for (const char* name : {"a.tvk", "b.tvk", "c.tvk"}) env_.AddPlugin("plain", name);
    }
    void SetUp() override {
        // A fatal failure in the base set-up would merely return from that function. The wrapper
        // ends this one too, so that no plugin code is run on a half-built environment.
        ASSERT_NO_FATAL_FAILURE(LibraryTest::SetUp());
        for (int id = 1; id <= 3; ++id)
            ASSERT_TRUE(RunAs(id, [] { TVEKSetErrorCallback(&Error); }).ran);
        // The list is static and outlives each fixture object, so messages left by an earlier test
        // must be dropped here.
        s_errors.clear();
    }

    // The callback is handed over as a plain function pointer, so it is static and writes to a
    // static list. The current id goes in front, so a message raised by plugin 2 reads "2: " and
    // then the text, which also shows who was told.
    static void Error(const char* message) {
        s_errors.push_back(std::to_string(TVEKGetMyID()) + ": " + message);
    }
    static Texts s_errors;
};
Texts DataRefs::s_errors;

// ---- Typed access ------------------------------------------------------------

TEST_F(DataRefs, EachReadAndWriteReachesOnlyTheAccessorOfItsKind) {
    struct Row {
        int offered;
        std::vector<double> read;
        Texts readCalls, writeCalls;
    };
    const std::string ints = Args(g_ints, 1, 2), floats = Args(g_floats, 2, 3),
                      bytes = Args(g_bytes, 3, 4);
    // Each row gives the offered kinds, the six results in ReadAll's order and the calls expected
    // on either side. The first row offers nothing, yet still expects a valid handle: its types
    // are 0 and its reads give zeros. The last row checks the order of all the calls as well.
    const std::vector<Row> rows = {
        {0, kNothingRead, {}, {}},
        {TVEK_TYPE_INT, {kInt, 0, 0, 0, 0, 0}, {"readInt"}, {"writeInt 7"}},
        {TVEK_TYPE_FLOAT, {0, kFloat, 0, 0, 0, 0}, {"readFloat"}, {"writeFloat 0.5"}},
        {TVEK_TYPE_DOUBLE, {0, 0, kDouble, 0, 0, 0}, {"readDouble"}, {"writeDouble 1.500000"}},
        {TVEK_TYPE_INT_ARRAY, {0, 0, 0, kIntArrayCount, 0, 0}, {"readIntArray" + ints},
         {"writeIntArray" + ints}},
        {TVEK_TYPE_FLOAT_ARRAY, {0, 0, 0, 0, kFloatArrayCount, 0}, {"readFloatArray" + floats},
         {"writeFloatArray" + floats}},
        {TVEK_TYPE_DATA, {0, 0, 0, 0, 0, kDataCount}, {"readData" + bytes}, {"writeData" + bytes}},
        {kAllKinds,
         {kInt, kFloat, kDouble, kIntArrayCount, kFloatArrayCount, kDataCount},
         {"readInt", "readFloat", "readDouble", "readIntArray" + ints, "readFloatArray" + floats,
          "readData" + bytes},
         {"writeInt 7", "writeFloat 0.5", "writeDouble 1.500000", "writeIntArray" + ints,
          "writeFloatArray" + floats, "writeData" + bytes}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("offered " + std::to_string(row.offered));
        // These are new for each row, while the dataref stays published with pointers to them. A
        // row's handle must therefore not be read or written after its iteration.
        Seen reads, writes;
        // Names published by earlier rows are still live, so each row needs its own. A repeated
        // name would give back the earlier record with the old accessors.
        const std::string name = "test/kinds/" + std::to_string(row.offered);
        TVEKDataRef handle = PublishAs(1, name.c_str(), &reads, &writes, row.offered);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(TVEKGetDataRefTypes(handle), row.offered);
        EXPECT_EQ(ReadAll(handle), row.read);
        WriteAll(handle);
        EXPECT_EQ(reads.calls, row.readCalls);
        EXPECT_EQ(writes.calls, row.writeCalls);
    }
}

TEST_F(DataRefs, AReadOnlyDatarefNeverCallsItsWriters) {
    Seen reads, writes;
    // All the writers are supplied and only the writable argument is 0, so it is that flag, not a
    // missing accessor, that must stop the writes.
    TVEKDataRef handle = PublishAs(1, "test/read_only", &reads, &writes, kAllKinds, 0);
    EXPECT_EQ(TVEKCanWriteDataRef(handle), 0);
    WriteAll(handle);
    EXPECT_EQ(writes.calls, Texts{});
    EXPECT_EQ(TVEKGetDataf(handle), kFloat);
}

TEST_F(DataRefs, AccessorsRunAsTheirPublisherAndTheCallerComesBack) {
    Seen outerReads, outerWrites, innerReads, innerWrites;
    // Three different plugins take part: 3 owns the inner dataref, 1 the outer and 2 does the
    // reading. A wrong id at any step therefore differs from the right one.
    TVEKDataRef inner = PublishAs(3, "test/inner", &innerReads, &innerWrites);
    // The outer dataref's int reader reads the inner one on each call.
    struct Outer {
        TVEKDataRef inner;
        Seen seen;
        std::vector<int> afterInner;
    } outer{inner, {}, {}};
    // The reader logs its own id before the nested read, and asks for the id again after it. The
    // second answer shows whether the library went back to plugin 1 rather than to the host or to
    // the first caller.
    auto readOuter = [](void* r) {
        auto& o = *static_cast<Outer*>(r);
        o.seen.Add("readInt");
        const int value = TVEKGetDatai(o.inner);
        o.afterInner.push_back(TVEKGetMyID());
        return value + 1;
    };
    TVEKDataRef handle = nullptr;
    RunAs(1, [&] {
        // The unary plus turns the captureless lambda into a plain function pointer. The reads'
        // constant is the Outer object, not a Seen, so just this lambda may be used with it.
        handle = TVEKRegisterDataAccessor("test/outer", TVEK_TYPE_INT, 1, +readOuter, nullptr,
                                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, nullptr, nullptr, &outer, nullptr);
    });
    std::vector<int> callerAfter;
    RunAs(2, [&] {
        // The inner reader returns 11 and the outer adds 1, so 12 proves that both ran. The
        // current plugin goes from 2 to 1 to 3, then back to 1 and to 2.
        EXPECT_EQ(TVEKGetDatai(handle), kInt + 1);
        callerAfter.push_back(TVEKGetMyID());
        TVEKSetDatad(inner, 1.0);
        callerAfter.push_back(TVEKGetMyID());
    });
    EXPECT_EQ(outer.seen.current, std::vector<int>{1});
    EXPECT_EQ(innerReads.current, std::vector<int>{3});
    EXPECT_EQ(outer.afterInner, std::vector<int>{1}) << "the inner read restored the outer owner";
    EXPECT_EQ(innerWrites.current, std::vector<int>{3});
    EXPECT_EQ(callerAfter, (std::vector<int>{2, 2}));
    // From the host, outside any plugin code, the same.
    TVEKGetDatai(inner);
    // The first 3 comes from the nested read above, the second from this direct one.
    EXPECT_EQ(innerReads.current, (std::vector<int>{3, 3}));
    EXPECT_EQ(TVEKGetMyID(), 0);
}

TEST_F(DataRefs, WhileThePublisherIsDisabledReadsAreZeroAndWritesIgnored) {
    Seen reads, writes;
    TVEKDataRef handle = PublishAs(1, "test/sleepy", &reads, &writes);
    // Disabling silences the accessors without giving the name up: the same handle is still found
    // and still counts as good, but no call reaches the plugin's code.
    TVEKDisablePlugin(1);
    EXPECT_EQ(ReadAll(handle), kNothingRead);
    WriteAll(handle);
    EXPECT_EQ(reads.calls, Texts{});
    EXPECT_EQ(writes.calls, Texts{});
    EXPECT_EQ(TVEKFindDataRef("test/sleepy"), handle) << "still published";
    EXPECT_EQ(TVEKIsDataRefGood(handle), 1);

    ASSERT_EQ(TVEKEnablePlugin(1), 1);
    // Enabling is enough to make the old handle work again; nothing is published a second time.
    // The log then holds this one read, which confirms that the earlier ones were dropped and not
    // kept for later.
    EXPECT_EQ(TVEKGetDataf(handle), kFloat);
    EXPECT_EQ(reads.calls, Texts{"readFloat"});
}

// ---- Publishing and giving up -----------------------------------------------

TEST_F(DataRefs, AGivenUpNameIsNotFoundAndItsHandleGoesQuiet) {
    Seen reads, writes;
    TVEKDataRef handle = PublishAs(1, "test/gone", &reads, &writes, TVEK_TYPE_FLOAT, 1);
    ASSERT_EQ(TVEKFindDataRef("test/gone"), handle);
    // Giving a name up must happen in the publisher's own code, because ownership is judged by the
    // plugin that is current.
    RunAs(1, [&] { TVEKUnregisterDataAccessor(handle); });
    EXPECT_EQ(s_errors, Texts{});
    EXPECT_EQ(TVEKFindDataRef("test/gone"), nullptr);
    // The record itself remains: the handle no longer counts as good and its accessors are not
    // called, but using it stays harmless and gives zero.
    EXPECT_EQ(TVEKIsDataRefGood(handle), 0);
    EXPECT_EQ(TVEKGetDataf(handle), 0.0f);
    TVEKSetDataf(handle, 1.0f);
    EXPECT_EQ(reads.calls, Texts{});
    EXPECT_EQ(writes.calls, Texts{});
    // What it was stays readable.
    EXPECT_EQ(TVEKGetDataRefTypes(handle), TVEK_TYPE_FLOAT);
    EXPECT_EQ(TVEKCanWriteDataRef(handle), 1);
}

TEST_F(DataRefs, ANameGivenUpIsTakenOverInTheSameRecord) {
    Seen firstReads, firstWrites, thirdReads, thirdWrites;
    TVEKDataRef first = PublishAs(1, "test/shared_name", &firstReads, &firstWrites);
    TVEKDataRef held = nullptr;
    // Plugin 2 looks the name up once and keeps the handle across the change of publisher, as a
    // plugin that caches its handles would.
    RunAs(2, [&] { held = TVEKFindDataRef("test/shared_name"); });
    ASSERT_EQ(held, first);
    RunAs(1, [&] { TVEKUnregisterDataAccessor(first); });

    // The new registration offers another kind and is read-only, so each property left over from
    // the first publisher would show through the held handle.
    TVEKDataRef third =
        PublishAs(3, "test/shared_name", &thirdReads, &thirdWrites, TVEK_TYPE_INT, 0);
    EXPECT_EQ(third, held) << "the same record";
    EXPECT_EQ(s_errors, Texts{});
    RunAs(2, [&] {
        EXPECT_EQ(TVEKGetDatai(held), kInt);
        EXPECT_EQ(TVEKGetDataf(held), 0.0f) << "the new publisher offers ints only";
        TVEKSetDatai(held, 1);
    });
    EXPECT_EQ(thirdReads.calls, Texts{"readInt"});
    EXPECT_EQ(thirdReads.current, std::vector<int>{3});
    // Plugin 3 did supply an int writer, so the write is stopped by the record's new writable
    // flag.
    EXPECT_EQ(thirdWrites.calls, Texts{}) << "read-only now";
    EXPECT_EQ(firstReads.calls, Texts{});
    EXPECT_EQ(TVEKGetDataRefTypes(held), TVEK_TYPE_INT);
    EXPECT_EQ(TVEKCanWriteDataRef(held), 0);
}

TEST_F(DataRefs, ALiveNameStaysWithItsPublisher) {
    // The second registration comes from the publisher itself, from another
    // plugin, and from the host outside any plugin code.
    for (int second : {1, 2, 0}) {
        SCOPED_TRACE("second registration by " + std::to_string(second));
        s_errors.clear();
        Seen reads, writes, otherReads, otherWrites;
        const std::string name = "test/taken/" + std::to_string(second);
        TVEKDataRef handle = PublishAs(1, name.c_str(), &reads, &writes);
        TVEKDataRef again = nullptr;
        auto registerAgain = [&] {
            // The second attempt differs in kind, writable flag and constants. If it replaced any
            // of these in the live record, one of the checks below would fail.
            again = Publish(name.c_str(), TVEK_TYPE_DOUBLE, 0, &otherReads, &otherWrites);
        };
        if (second == 0)
            registerAgain();
        else
            RunAs(second, registerAgain);
        // The refused caller still gets the existing handle, not null. The return value alone does
        // not tell it that its accessors were ignored; the error message does.
        EXPECT_EQ(again, handle);
        // The host has no error callback: its message goes nowhere.
        EXPECT_EQ(s_errors, second ? Texts{std::to_string(second) + ": " + kAlreadyRegistered}
                                   : Texts{});
        EXPECT_EQ(TVEKGetDatai(handle), kInt);
        EXPECT_EQ(TVEKGetDataRefTypes(handle), kAllKinds);
        EXPECT_EQ(TVEKCanWriteDataRef(handle), 1);
        // The single int read above ran as plugin 1, so the record's owner has not changed either.
        EXPECT_EQ(reads.current, std::vector<int>{1});
        EXPECT_EQ(otherReads.calls, Texts{});
    }
}

TEST_F(DataRefs, OnlyThePublisherMayGiveANameUp) {
    Seen reads, writes;
    TVEKDataRef mine = PublishAs(1, "test/mine", &reads, &writes);
    // Called without RunAs, this publishes as the host, which gives a record that no plugin owns.
    TVEKDataRef hosts = Publish("test/hosts", TVEK_TYPE_INT, 1, &reads, &writes);
    TVEKDataRef givenUp = PublishAs(1, "test/givenUp", &reads, &writes);
    RunAs(1, [&] { TVEKUnregisterDataAccessor(givenUp); });
    s_errors.clear();
    int local = 0;
    struct Row {
        const char* what;
        TVEKDataRef handle;
        const char* message;
    };
    // Two cases are told apart. An address that is not the start of a record is illegal. A genuine
    // record that the caller does not own is "not owned", and a name already given up falls here
    // too, because its record still exists but has no owner.
    const std::vector<Row> rows = {
        {"null", nullptr, kIllegal},
        {"8 bytes into a record", static_cast<char*>(mine) + 8, kIllegal},
        {"1 byte into a record", static_cast<char*>(mine) + 1, kIllegal},
        {"not the library's", &local, kIllegal},
        {"another plugin's", mine, kNotOwned},
        {"the host's", hosts, kNotOwned},
        {"given up already", givenUp, kNotOwned},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        s_errors.clear();
        // Plugin 2 has published nothing in this test, so every row must be refused.
        RunAs(2, [&] { TVEKUnregisterDataAccessor(row.handle); });
        EXPECT_EQ(s_errors, Texts{std::string("2: ") + row.message});
    }
    EXPECT_EQ(TVEKIsDataRefGood(mine), 1);
    EXPECT_EQ(TVEKIsDataRefGood(hosts), 1);
    // A plugin without an error callback is told nothing, and nothing changes.
    RunAs(3, [&] {
        // The fixture gave each plugin a callback, so plugin 3 first removes its own. The refusal
        // must work without one.
        TVEKSetErrorCallback(nullptr);
        TVEKUnregisterDataAccessor(mine);
    });
    EXPECT_EQ(TVEKIsDataRefGood(mine), 1);
    // The host may give up its own.
    TVEKUnregisterDataAccessor(hosts);
    EXPECT_EQ(TVEKFindDataRef("test/hosts"), nullptr);
}

// ---- Records and handles ---------------------------------------------------------

TEST_F(DataRefs, The33rdRecordComesFromANewBlockAndOldHandlesKeepWorking) {
    // Both vectors get their full size at once because the library keeps pointers to their
    // elements. Growing them later could move the elements.
    std::vector<Seen> reads(40), writes(40);
    std::vector<TVEKDataRef> handles;
    RunAs(1, [&] {
        for (int i = 0; i < 40; ++i)
            handles.push_back(Publish(("test/many/" + std::to_string(i)).c_str(),
                                      TVEK_TYPE_INT, 1, &reads[i], &writes[i]));
    });
    ASSERT_EQ(handles.size(), 40u);
    auto* first = static_cast<char*>(handles[0]);
    // The distance between records is measured from the first two handles, so the test does not
    // depend on the record's size.
    const std::ptrdiff_t stride = static_cast<char*>(handles[1]) - first;
    ASSERT_GT(stride, 0);
    // The first 32 handles must be evenly spaced. This counts on handles[0] being the first record
    // of its block, so nothing may be published earlier in this test or in the fixture.
    for (int i = 1; i < 32; ++i)
        EXPECT_EQ(static_cast<char*>(handles[i]) - first, i * stride) << i << ": one block";
    char* blockEnd = first + 32 * stride;
    auto* second = static_cast<char*>(handles[32]);
    // The new block may lie on either side of the first in memory, so both directions are
    // accepted.
    EXPECT_TRUE(second < first || second >= blockEnd) << "the 33rd lies outside the first block";
    // Handle 33 is one stride past handle 32, and handle 39 is seven strides past it.
    for (int i = 33; i < 40; ++i)
        EXPECT_EQ(static_cast<char*>(handles[i]) - second, (i - 32) * stride) << i;

    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(TVEKIsDataRefGood(handles[i]), 1) << i;
        // Reading all forty after the second block exists shows that adding it neither moved nor
        // altered the first 32 records.
        EXPECT_EQ(TVEKGetDatai(handles[i]), kInt) << i;
        EXPECT_EQ(reads[i].calls, Texts{"readInt"}) << i;
    }
    // The handle test, at addresses no record was handed out at.
    EXPECT_EQ(TVEKIsDataRefGood(first + 1), 0) << "one byte into a record";
    EXPECT_EQ(TVEKIsDataRefGood(first + stride / 2), 0) << "inside a record";
    // Handles 32 to 39 fill places 0 to 7 of the second block, so place 8 is correctly aligned and
    // inside the block but has not been handed out.
    EXPECT_EQ(TVEKIsDataRefGood(second + 8 * stride), 0) << "in a block, past its used records";
    EXPECT_EQ(TVEKIsDataRefGood(nullptr), 0);
    RunAs(1, [&] { TVEKUnregisterDataAccessor(handles[5]); });
    EXPECT_EQ(TVEKIsDataRefGood(handles[5]), 0) << "given up";
}

TEST_F(DataRefs, PublishingFromInsideAnAccessorMovesNoRecord) {
    // The reader publishes 40 more names (a new block) on its first call.
    struct Busy {
        std::vector<TVEKDataRef> made;
        Seen seen;
    } busy;
    auto read = [](void* r) {
        auto& b = *static_cast<Busy*>(r);
        // The list doubles as the "already done" mark. It is empty on the first call, which
        // publishes the names, and holds 40 handles on later calls, which return at once.
        if (!b.made.empty()) return 5;
        for (int i = 0; i < 40; ++i) {
            const std::string name = "test/busy/" + std::to_string(i);
            // The library is still in the middle of a read here, with plugin 1 current, so the new
            // names belong to plugin 1.
            b.made.push_back(Publish(name.c_str(), TVEK_TYPE_INT, 1, &b.seen, &b.seen));
        }
        return 5;
    };
    TVEKDataRef handle = nullptr;
    RunAs(1, [&] {
        handle = TVEKRegisterDataAccessor("test/busy", TVEK_TYPE_INT, 0, +read, nullptr, nullptr,
                                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, nullptr, &busy, nullptr);
    });
    // With the outer dataref this makes 41 records, more than the 32 of one block. The library
    // must finish the read it began even though its storage grew during the call.
    EXPECT_EQ(TVEKGetDatai(handle), 5);
    ASSERT_EQ(busy.made.size(), 40u);
    EXPECT_EQ(TVEKFindDataRef("test/busy"), handle);
    EXPECT_EQ(TVEKGetDatai(handle), 5);
    EXPECT_EQ(TVEKGetDatai(TVEKFindDataRef("test/busy/39")), kInt);
    // Of the forty, only number 39 was read, so there is one entry, and its id shows who owns the
    // new names.
    EXPECT_EQ(busy.seen.current, std::vector<int>{1}) << "published as the accessor's owner";
}

// Pointers the library never handed out are recognised by their address: the
// unmapped page makes any dereference crash the test.
TEST_F(DataRefs, HandlesTheLibraryNeverIssuedAreNeverDereferenced) {
    Seen reads, writes;
    TVEKDataRef real = PublishAs(1, "test/real", &reads, &writes);
    const long page = sysconf(_SC_PAGESIZE);
    // PROT_NONE forbids reading as well as writing, so even a look at the memory behind such a
    // handle would end the process.
    void* unmapped = mmap(nullptr, page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(unmapped, MAP_FAILED);
    int local = 0;
    // The stack variable and the address inside a record are readable memory. A library that
    // merely tested whether it could read there would accept them, so the address itself must be
    // checked.
    const std::vector<std::pair<const char*, void*>> foreign = {
        {"an unmapped page", unmapped},
        {"inside an unmapped page", static_cast<char*>(unmapped) + 160},
        {"a stack variable", &local},
        {"8 bytes into a record", static_cast<char*>(real) + 8},
    };
    for (const auto& [what, handle] : foreign) {
        SCOPED_TRACE(what);
        EXPECT_EQ(TVEKIsDataRefGood(handle), 0);
        EXPECT_EQ(TVEKGetDataRefTypes(handle), 0);
        EXPECT_EQ(TVEKCanWriteDataRef(handle), 0);
        EXPECT_EQ(ReadAll(handle), kNothingRead);
        WriteAll(handle);
        // This runs as a plugin with an error callback, so that each refusal is recorded with "2:
        // " in front.
        RunAs(2, [&] { TVEKUnregisterDataAccessor(handle); });
    }
    EXPECT_EQ(reads.calls, Texts{});
    EXPECT_EQ(writes.calls, Texts{});
    // There is exactly one message per foreign handle, four in all. They come from giving up; the
    // type queries, reads and writes on the same handles report nothing.
    EXPECT_EQ(s_errors, Texts(foreign.size(), std::string("2: ") + kIllegal));
    munmap(unmapped, page);

    // Null handles and null names: nothing happens, nothing is published.
    EXPECT_EQ(ReadAll(nullptr), kNothingRead);
    WriteAll(nullptr);
    EXPECT_EQ(TVEKGetDataRefTypes(nullptr), 0);
    EXPECT_EQ(TVEKCanWriteDataRef(nullptr), 0);
    EXPECT_EQ(TVEKFindDataRef(nullptr), nullptr);
    s_errors.clear();
    // A null name yields a null handle and, unlike a name already taken, no error message.
    RunAs(2, [&] { EXPECT_EQ(Publish(nullptr, kAllKinds, 1, &reads, &writes), nullptr); });
    EXPECT_EQ(TVEKFindDataRef(""), nullptr);
    EXPECT_EQ(s_errors, Texts{});
    EXPECT_EQ(TVEKFindDataRef("test/real"), real);
}

TEST_F(DataRefs, NamesAreComparedByteForByte) {
    Seen reads, writes;
    TVEKDataRef plain = PublishAs(1, "test/Case", &reads, &writes);
    // The three near misses differ in case, by one character more and by one character less, so
    // neither folding case nor comparing only a prefix would pass.
    EXPECT_EQ(TVEKFindDataRef("test/case"), nullptr);
    EXPECT_EQ(TVEKFindDataRef("test/Case "), nullptr);
    EXPECT_EQ(TVEKFindDataRef("test/Cas"), nullptr);
    // The name is the library's own copy.
    std::string name = "test/copied";
    TVEKDataRef copied = PublishAs(1, name.c_str(), &reads, &writes);
    // This overwrites the caller's text at the same length, so the buffer now holds only x's. A
    // library that had kept the pointer would no longer find the old name.
    name.assign(name.size(), 'x');
    EXPECT_EQ(TVEKFindDataRef("test/copied"), copied);
    EXPECT_EQ(TVEKFindDataRef("test/Case"), plain);
}

// ---- Unloading --------------------------------------------------------------------

TEST(DataRefCleanup, UnloadingGivesUpThePluginsDatarefsAndSubscriptionsOnly) {
    SimHost env;
    env.AddPlugin("plain", "main.tvk");
    env.AddAircraftPlugin("plain", "Acf");
    env.SelectUserAircraft();
    Seen reads, writes;
    // The host publishes before the library is initialised, and this record must outlast the
    // unloading of a plugin further down.
    TVEKDataRef host = Publish("test/host", TVEK_TYPE_INT, 1, &reads, &writes);
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    TVEKEventHook(3, 0, 1.0f);  // the user's aircraft is loaded: its plugin is 2
    ASSERT_EQ(TVEKIsPluginEnabled(2), 1);

    TVEKDataRef main = PublishAs(1, "test/main", &reads, &writes);
    TVEKDataRef acf1 = PublishAs(2, "test/acf/1", &reads, &writes);
    TVEKDataRef acf2 = PublishAs(2, "test/acf/2", &reads, &writes);
    // A captureless lambda can be passed as a plain callback but cannot capture a local, so the
    // list is static.
    static Texts told;
    auto changed = [](void* refcon) { told.push_back(static_cast<const char*>(refcon)); };
    RunAs(2, [&] {
        // The aircraft's plugin subscribes first and the main one second; the notifications below
        // are expected in that order. The text passed as the constant names the subscriber.
        EXPECT_EQ(TVEKShareData("test/item", TVEK_TYPE_INT, +changed, (void*)"acf"), 1);
    });
    RunAs(1, [&] {
        EXPECT_EQ(TVEKShareData("test/item", TVEK_TYPE_INT, +changed, (void*)"main"), 1);
    });
    TVEKDataRef item = TVEKFindDataRef("test/item");
    TVEKSetDatai(item, 4);
    ASSERT_EQ(told, (Texts{"acf", "main"}));

    TVEKEventHook(8, 0, 1.0f);  // the aircraft goes, and its plugin with it
    for (TVEKDataRef gone : {acf1, acf2}) {
        EXPECT_EQ(TVEKIsDataRefGood(gone), 0);
        // Had the accessor still been reached, this would be 11 rather than 0.
        EXPECT_EQ(TVEKGetDatai(gone), 0);
    }
    EXPECT_EQ(TVEKFindDataRef("test/acf/1"), nullptr);
    EXPECT_EQ(TVEKFindDataRef("test/main"), main);
    EXPECT_EQ(TVEKFindDataRef("test/host"), host);
    EXPECT_EQ(TVEKFindDataRef("test/item"), item) << "shared items belong to the host";
    EXPECT_EQ(TVEKGetDatai(item), 4) << "and keep their value";
    told.clear();
    TVEKSetDatai(item, 5);
    // The departed plugin's subscription is gone while the other one on the same item still fires.
    // Keeping it would mean calling into a plugin that has been unloaded.
    EXPECT_EQ(told, Texts{"main"});

    // The aircraft's plugin comes back with the same id: what it published and
    // subscribed to is not its own again.
    TVEKEventHook(3, 0, 1.0f);
    ASSERT_EQ(TVEKIsPluginEnabled(2), 1);
    EXPECT_EQ(TVEKFindDataRef("test/acf/1"), nullptr);
    told.clear();
    // The id is in use again, so a subscription that had merely been silenced under id 2 would
    // wake up here and add "acf".
    TVEKSetDatai(item, 6);
    EXPECT_EQ(told, Texts{"main"});
}

// ---- The host's datarefs and the build string ---------------------------------------

// What the library wrote into the build string dataref.
struct BuildWrite {
    // The fields start at -1 because 0 is a genuine offset and also the host's id.
    int offset = -1, count = -1, current = -1;
    std::string bytes;
};

void WriteBuild(void* refcon, void* values, int offset, int count) {
    auto& seen = *static_cast<std::vector<BuildWrite>*>(refcon);
    // The bytes are copied during the call, so nothing depends on how long the library's buffer
    // lives. Building the string from the count, not up to the first zero, keeps the terminating
    // zero for the test to see.
    seen.push_back({offset, count, TVEKGetMyID(),
                    std::string(static_cast<const char*>(values), static_cast<size_t>(count))});
}

TEST(BuildString, IsWrittenAtStartUpBeforeAnyPluginLoads) {
    SimHost env;
    env.AddPlugin("plain", "a.tvk");
    std::vector<BuildWrite> seen;
    // The host publishes before it starts the library, as the host (id 0).
    TVEKDataRef build = TVEKRegisterDataAccessor(
        "sim/version/tvek_build_string", TVEK_TYPE_DATA, 1, nullptr, nullptr, nullptr, nullptr,
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &WriteBuild, nullptr, &seen);
    ASSERT_NE(build, nullptr);
    // 99 means that no log line has been seen yet. The hook replaces it once, at the first
    // debugString call, with the number of writes made by then. A result of 0 would mean logging
    // came first, and 99 that nothing was logged.
    size_t writesBeforeLoading = 99;
    env.host.OnCall([&](const tvek_host::SlotCall& call) {
        if (writesBeforeLoading == 99 && call.slot == TVEK_STANDIN_SLOT(debugString))
            writesBeforeLoading = seen.size();
    });
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);

    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(writesBeforeLoading, 1u) << "written before the first log line of loading";
    const BuildWrite& write = seen[0];
    EXPECT_EQ(write.offset, 0);
    EXPECT_EQ(write.current, 0);
    // This must stop the test on failure, since the code below takes the last byte and cuts it
    // off.
    ASSERT_GT(write.count, 1);
    EXPECT_EQ(write.bytes.back(), '\0') << "the text's terminating zero is written too";
    // With the final zero removed, no other may remain, so the text was written once and without
    // padding.
    const std::string text = write.bytes.substr(0, write.bytes.size() - 1);
    EXPECT_EQ(text.find('\0'), std::string::npos);
    // The compiler's date and time: "Mmm dd yyyy hh:mm:ss", the day padded with a space.
    EXPECT_TRUE(std::regex_match(text, std::regex(R"([A-Z][a-z]{2} [ 123]\d \d{4} \d\d:\d\d:\d\d)")))
        << text;
}

TEST(BuildString, AHostWithoutTheDatarefStartsAllTheSame) {
    SimHost env;
    env.AddPlugin("plain", "a.tvk");
    EXPECT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    // The library does not publish the name itself when the host has not; it carries on and loads
    // its plugins.
    EXPECT_EQ(TVEKFindDataRef("sim/version/tvek_build_string"), nullptr);
    EXPECT_EQ(TVEKIsPluginEnabled(1), 1);
}

TEST(BuildString, TheStandInPublishesTheHostsDatarefsOnRequest) {
    SimHost env;
    // This has to come before Initialize, because the build string is written during start-up and
    // needs the dataref to exist by then.
    env.host.PublishHostDataRefs();
    ASSERT_EQ(env.host.Initialize(), TVEK_INITIALIZED);
    EXPECT_EQ(env.host.DataRefWrites(),
              Texts{"sim/version/tvek_build_string = \"" + env.host.BuildString() + "\""});
    // The date takes 11 characters, the space 1 and the time 8, which makes 20 without the
    // terminating zero.
    EXPECT_EQ(env.host.BuildString().size(), 20u);

    // The other aircraft's piloting switches, for planes 1 to 19.
    EXPECT_EQ(TVEKFindDataRef("sim/private/net_disables/ai_loc[0]"), nullptr);
    EXPECT_EQ(TVEKFindDataRef("sim/private/net_disables/ai_loc[20]"), nullptr);
    // Plane 0 has no such switch, as the lookups above show, so the loop starts at 1.
    for (int plane = 1; plane < tvek_host::StandInHost::kPlaneCount; ++plane) {
        const std::string name = "sim/private/net_disables/ai_loc[" + std::to_string(plane) + "]";
        TVEKDataRef handle = TVEKFindDataRef(name.c_str());
        ASSERT_NE(handle, nullptr) << name;
        EXPECT_EQ(TVEKGetDataRefTypes(handle), TVEK_TYPE_INT);
        TVEKSetDatai(handle, plane % 2);
        EXPECT_EQ(env.host.AiLoc(plane), plane % 2);
        EXPECT_EQ(TVEKGetDatai(handle), plane % 2);
    }
    // The last pass is plane 19, and 19 % 2 is 1.
    EXPECT_EQ(env.host.DataRefWrites().back(), "sim/private/net_disables/ai_loc[19] = 1");
}

}  // namespace
