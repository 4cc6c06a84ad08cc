// Shared data: items published by the library as host-owned datarefs, their
// storage and its growth, subscribers told after each write in order and as
// their own plugins, unsubscribing, and writes that would leave the storage.

#include <TVEK/TVEKDataAccess.h>
#include <TVEK/TVEKPlugin.h>

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace tvek_test;
using Texts = std::vector<std::string>;

// A subscription's reference constant: its name in the record of calls, and
// something to do inside its calls.
struct Subscriber {
    // Told writes this into g_told, so subscribers in one test need different names to be told
    // apart there.
    std::string name;
    // Empty when built from nullptr, and Told then only records the call.
    std::function<void()> onCall;
};

// Every notification, as "name as <current plugin>".
Texts g_told;

// The cast holds because Share and Unshare pass Told only together with a Subscriber, never with a
// null reference constant. The entry is recorded before the action runs, so the entries of a write
// made inside the action come after it.
void Told(void* refcon) {
    auto& subscriber = *static_cast<Subscriber*>(refcon);
    // The id is read before the action, so it is the plugin the library made current for this
    // call.
    g_told.push_back(subscriber.name + " as " + std::to_string(TVEKGetMyID()));
    // A copy: the action may replace itself.
    if (const auto action = subscriber.onCall) action();
}

// Plain plugins with ids 1 to 3.
class SharedData : public LibraryTest {
protected:
    // The tests address these plugins by number, so the order here matters: a.tvk is 1, b.tvk is 2
    // and c.tvk is 3.
    void Install() override {
        for (const char* name : {"a.tvk", "b.tvk", "c.tvk"}) env_.AddPlugin("plain", name);
    }
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LibraryTest::SetUp());
        // The record is a global and outlives each fixture, so entries of an earlier test would
        // otherwise show up in this one.
        g_told.clear();
    }

    // Shares as a plugin, inside its own code.
    static int Share(int plugin, const char* name, int type, Subscriber* subscriber) {
        // The tests expect 0 or 1 from the library, so a remaining -1 shows that the code never
        // ran inside the plugin.
        int result = -1;
        RunAs(plugin, [&] {
            // Without a subscriber both the callback and the reference constant are null: the item
            // is shared, but nobody subscribes.
            result = TVEKShareData(name, type, subscriber ? &Told : nullptr, subscriber);
        });
        return result;
    }
    static int Unshare(int plugin, const char* name, int type, Subscriber* subscriber) {
        int result = -1;
        RunAs(plugin, [&] {
            // The library is asked for the same pair of callback and reference constant that Share
            // passed; a null subscriber asks with no callback at all.
            result = TVEKUnshareData(name, type, subscriber ? &Told : nullptr, subscriber);
        });
        return result;
    }
};

// A null buffer asks for the size, which then sizes the vector. The second call names INT_MAX as
// its limit, so it relies on the library copying no more than it has just reported. Resizing to
// the returned count makes a shorter copy visible as a shorter vector.
std::vector<int> ReadInts(TVEKDataRef item) {
    std::vector<int> values(static_cast<size_t>(TVEKGetDatavi(item, nullptr, 0, 0)));
    values.resize(static_cast<size_t>(TVEKGetDatavi(item, values.data(), 0, INT_MAX)));
    return values;
}

// Each type gets an item of its own, named after the type's number. A new array or byte item
// starts with one element; the size of 0 in the scalar rows is not checked.
TEST_F(SharedData, TheFirstShareCreatesAWritableHostDataref) {
    const struct {
        int type;
        int size;  // in elements (bytes for TVEK_TYPE_DATA), when an array
    } rows[] = {{TVEK_TYPE_INT, 0},        {TVEK_TYPE_FLOAT, 0},     {TVEK_TYPE_DOUBLE, 0},
                {TVEK_TYPE_FLOAT_ARRAY, 1}, {TVEK_TYPE_INT_ARRAY, 1}, {TVEK_TYPE_DATA, 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        const std::string name = "test/item/" + std::to_string(row.type);
        ASSERT_EQ(Share(1, name.c_str(), row.type, nullptr), 1);
        TVEKDataRef item = TVEKFindDataRef(name.c_str());
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(TVEKGetDataRefTypes(item), row.type);
        EXPECT_EQ(TVEKCanWriteDataRef(item), 1);
        if (row.type == TVEK_TYPE_INT_ARRAY) EXPECT_EQ(TVEKGetDatavi(item, nullptr, 0, 0), row.size);
        if (row.type == TVEK_TYPE_FLOAT_ARRAY) EXPECT_EQ(TVEKGetDatavf(item, nullptr, 0, 0), row.size);
        if (row.type == TVEK_TYPE_DATA) EXPECT_EQ(TVEKGetDatab(item, nullptr, 0, 0), row.size);
    }
    // The last part of each name is the number of the type built into it in the loop: 1 for int, 2
    // for float and 4 for double.
    TVEKDataRef i = TVEKFindDataRef("test/item/1");
    TVEKDataRef f = TVEKFindDataRef("test/item/2");
    TVEKDataRef d = TVEKFindDataRef("test/item/4");
    TVEKSetDatai(i, -3);
    TVEKSetDataf(f, 1.25f);
    // 1e300 is far outside the range of a float, so reading it back unchanged shows that the item
    // is stored as a double.
    TVEKSetDatad(d, 1e300);
    // The items are the host's: their values do not depend on the sharing
    // plugin being enabled, and they do not convert.
    TVEKDisablePlugin(1);
    EXPECT_EQ(TVEKGetDatai(i), -3);
    EXPECT_EQ(TVEKGetDataf(f), 1.25f);
    EXPECT_EQ(TVEKGetDatad(d), 1e300);
    // Reading with the wrong type gives 0, not a converted -3; the double read as an int does the
    // same.
    EXPECT_EQ(TVEKGetDataf(i), 0.0f);
    EXPECT_EQ(TVEKGetDatai(d), 0);
}

TEST_F(SharedData, ArraysAndBytesGrowToTakeAWritePastTheirEnd) {
    ASSERT_EQ(Share(1, "test/ints", TVEK_TYPE_INT_ARRAY, nullptr), 1);
    TVEKDataRef ints = TVEKFindDataRef("test/ints");
    int two[] = {7, 8};
    // Two values at offset 3 need 3 + 2 = 5 elements. The storage grows from 1 to 5, and the
    // skipped elements 0 to 2 read as zero.
    TVEKSetDatavi(ints, two, 3, 2);
    EXPECT_EQ(TVEKGetDatavi(ints, nullptr, 0, 0), 5);
    EXPECT_EQ(ReadInts(ints), (std::vector<int>{0, 0, 0, 7, 8}));
    int one[] = {9};
    TVEKSetDatavi(ints, one, 0, 1);  // inside: no growth, no shrinking
    EXPECT_EQ(ReadInts(ints), (std::vector<int>{9, 0, 0, 7, 8}));

    ASSERT_EQ(Share(2, "test/floats", TVEK_TYPE_FLOAT_ARRAY, nullptr), 1);
    TVEKDataRef floats = TVEKFindDataRef("test/floats");
    float values[] = {1.5f, 2.5f, 3.5f};
    // Three values at offset 1 make four elements: 0, 1.5, 2.5, 3.5. A read from offset 2
    // therefore finds two, although the buffer has room for eight.
    TVEKSetDatavf(floats, values, 1, 3);
    float back[8] = {};
    EXPECT_EQ(TVEKGetDatavf(floats, back, 2, 8), 2);
    EXPECT_EQ(back[0], 2.5f);
    EXPECT_EQ(back[1], 3.5f);

    ASSERT_EQ(Share(3, "test/bytes", TVEK_TYPE_DATA, nullptr), 1);
    TVEKDataRef bytes = TVEKFindDataRef("test/bytes");
    char text[] = "hello";
    // sizeof counts the closing NUL, so the item grows to 6 bytes for a word of 5 letters.
    TVEKSetDatab(bytes, text, 0, sizeof text);
    EXPECT_EQ(TVEKGetDatab(bytes, nullptr, 0, 0), 6);
    char read[16] = {};
    // Three bytes from offset 1 are "ell". The library adds no NUL here; the zeroed buffer ends
    // the string.
    EXPECT_EQ(TVEKGetDatab(bytes, read, 1, 3), 3);
    EXPECT_EQ(std::string(read), "ell");
}

TEST_F(SharedData, ReadsCopyOnlyWhatTheStorageHolds) {
    ASSERT_EQ(Share(1, "test/ints", TVEK_TYPE_INT_ARRAY, nullptr), 1);
    TVEKDataRef ints = TVEKFindDataRef("test/ints");
    int four[] = {1, 2, 3, 4};
    TVEKSetDatavi(ints, four, 0, 4);
    const struct {
        // The count copied is the smaller of max and what lies behind the offset: offset 2 with
        // max 4 leaves 4 - 2 = 2. It is 0 when the offset is negative or at or past the end, or
        // when max is not positive.
        int offset, max, copied;
        std::vector<int> buffer;  // afterwards; starts as four -1s
    } rows[] = {
        {0, 4, 4, {1, 2, 3, 4}},      {2, 4, 2, {3, 4, -1, -1}}, {3, 1, 1, {4, -1, -1, -1}},
        {4, 4, 0, {-1, -1, -1, -1}},  {9, 4, 0, {-1, -1, -1, -1}},
        {-1, 4, 0, {-1, -1, -1, -1}}, {INT_MIN, 4, 0, {-1, -1, -1, -1}},
        {0, 0, 0, {-1, -1, -1, -1}},  {0, -2, 0, {-1, -1, -1, -1}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE("offset " + std::to_string(row.offset) + " max " + std::to_string(row.max));
        // No stored element is -1, so each -1 left in the buffer marks a place the read did not
        // touch.
        std::vector<int> buffer(4, -1);
        EXPECT_EQ(TVEKGetDatavi(ints, buffer.data(), row.offset, row.max), row.copied);
        EXPECT_EQ(buffer, row.buffer);
    }
}

// A write that cannot be placed in storage is ignored whole, without
// notifying anyone; an empty write at the end still grows and notifies.
TEST_F(SharedData, WritesThatWouldLeaveTheStorageAreIgnoredAndTellNobody) {
    // One watcher subscribes to both items, so a single empty record proves that neither of them
    // told anybody.
    Subscriber watcher{"watcher", nullptr};
    ASSERT_EQ(Share(1, "test/ints", TVEK_TYPE_INT_ARRAY, &watcher), 1);
    ASSERT_EQ(Share(1, "test/bytes", TVEK_TYPE_DATA, &watcher), 1);
    TVEKDataRef ints = TVEKFindDataRef("test/ints");
    TVEKDataRef bytes = TVEKFindDataRef("test/bytes");
    int two[] = {5, 6};
    // This valid write brings the storage to two elements and tells the watcher, so the record is
    // cleared before the rows are tried.
    TVEKSetDatavi(ints, two, 0, 2);
    g_told.clear();
    const struct {
        const char* what;
        // Offset and count are in elements, and an element of the int array takes four bytes. For
        // INT_MAX / 2 and 1 the element sum is 1073741824, which fits an int, but the end in bytes
        // is 4294967296, which does not.
        int offset, count;
        bool nullValues;
        bool bytesToo;  // also out of reach for bytes, counted one by one
    } rows[] = {
        {"negative offset", -1, 2, false, true},
        {"very negative offset", INT_MIN, 2, false, true},
        {"negative count", 0, -1, false, true},
        {"offset + count overflows", INT_MAX, 2, false, true},
        {"the end in bytes overflows", INT_MAX / 2, 1, false, false},
        {"no values", 0, 2, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TVEKSetDatavi(ints, row.nullValues ? nullptr : two, row.offset, row.count);
        EXPECT_EQ(ReadInts(ints), (std::vector<int>{5, 6}));
        // For single bytes the offset INT_MAX / 2 is in range, so that row would be a real write
        // and make the item grow to about a gigabyte.
        if (!row.bytesToo) continue;
        TVEKSetDatab(bytes, row.nullValues ? nullptr : two, row.offset, row.count);
        // The byte item was never written successfully, so it still has the one byte it was
        // created with.
        EXPECT_EQ(TVEKGetDatab(bytes, nullptr, 0, 0), 1);
    }
    EXPECT_EQ(g_told, Texts{});

    // A null pointer is accepted because the count is 0. The end is 3 + 0 = 3, so the array grows
    // from two elements to three, the new one zero, and the watcher is told once.
    TVEKSetDatavi(ints, nullptr, 3, 0);
    EXPECT_EQ(ReadInts(ints), (std::vector<int>{5, 6, 0}));
    EXPECT_EQ(g_told, Texts{"watcher as 1"});
}

// The order is that of subscribing, not of plugin ids: 2, 1, 3 and 2 again. A repeated
// subscription is not merged with the first; it keeps its own place and brings a second call.
TEST_F(SharedData, SubscribersAreToldInOrderEachAsItsOwnPlugin) {
    Subscriber first{"first", nullptr}, second{"second", nullptr}, third{"third", nullptr};
    ASSERT_EQ(Share(2, "test/value", TVEK_TYPE_FLOAT, &first), 1);
    ASSERT_EQ(Share(1, "test/value", TVEK_TYPE_FLOAT, &second), 1);
    ASSERT_EQ(Share(3, "test/value", TVEK_TYPE_FLOAT, &third), 1);
    ASSERT_EQ(Share(2, "test/value", TVEK_TYPE_FLOAT, &first), 1) << "the same subscription twice";
    TVEKDataRef value = TVEKFindDataRef("test/value");

    // The writer is told too, and an unchanged value is news as well.
    RunAs(3, [&] { TVEKSetDataf(value, 0.0f); });
    EXPECT_EQ(g_told, (Texts{"first as 2", "second as 1", "third as 3", "first as 2"}));
    g_told.clear();

    // Disabled plugins are skipped until they are enabled again.
    TVEKDisablePlugin(2);
    TVEKSetDataf(value, 1.0f);
    // Both subscriptions of plugin 2 are skipped, the first and the last in the order, while the
    // others keep theirs.
    EXPECT_EQ(g_told, (Texts{"second as 1", "third as 3"}));
    g_told.clear();
    ASSERT_EQ(TVEKEnablePlugin(2), 1);
    TVEKSetDataf(value, 2.0f);
    // Enabling the plugin brings its two subscriptions back in their old places, without sharing
    // again.
    EXPECT_EQ(g_told, (Texts{"first as 2", "second as 1", "third as 3", "first as 2"}));
    // The writes were made outside any plugin, so the current plugin must be none again once the
    // subscribers have been called.
    EXPECT_EQ(TVEKGetMyID(), 0);
}

TEST_F(SharedData, CallbacksMayWriteAndUnsubscribeDuringANotification) {
    Subscriber a{"a", nullptr}, b{"b", nullptr}, c{"c", nullptr}, late{"late", nullptr};
    ASSERT_EQ(Share(1, "test/value", TVEK_TYPE_INT, &a), 1);
    ASSERT_EQ(Share(2, "test/value", TVEK_TYPE_INT, &b), 1);
    ASSERT_EQ(Share(3, "test/value", TVEK_TYPE_INT, &c), 1);
    TVEKDataRef value = TVEKFindDataRef("test/value");

    // a writes once more: a whole round runs inside its call.
    bool wrote = false;
    // The flag is set before the write because that write calls a again at once; set afterwards,
    // the calls would nest without end.
    a.onCall = [&] {
        if (!wrote) wrote = true, TVEKSetDatai(value, 2);
    };
    TVEKSetDatai(value, 1);
    // The write of 1 calls a, whose write of 2 runs a full round of a, b and c. Only then does the
    // outer round go on with b and c.
    EXPECT_EQ(g_told, (Texts{"a as 1", "a as 1", "b as 2", "c as 3", "b as 2", "c as 3"}));
    // The inner write came last and stays; finishing the outer round does not bring 1 back.
    EXPECT_EQ(TVEKGetDatai(value), 2);
    g_told.clear();

    // b ends c's subscription and subscribes late: c is not told any more,
    // late only from the next write on.
    a.onCall = nullptr;
    // The action removes itself first, so it runs for one write only. Told is running a copy,
    // which keeps the function alive while the stored one is destroyed. The library is called
    // directly because the callback already runs as plugin 2.
    b.onCall = [&] {
        b.onCall = nullptr;
        // c belongs to plugin 3, and a subscription can only be ended by its own plugin, hence the
        // switch.
        RunAs(3, [&] { EXPECT_EQ(TVEKUnshareData("test/value", TVEK_TYPE_INT, &Told, &c), 1); });
        EXPECT_EQ(TVEKShareData("test/value", TVEK_TYPE_INT, &Told, &late), 1);
    };
    TVEKSetDatai(value, 3);
    EXPECT_EQ(g_told, (Texts{"a as 1", "b as 2"}));
    g_told.clear();
    TVEKSetDatai(value, 4);
    // late was subscribed inside b's call, so it belongs to plugin 2 and comes at the end of the
    // order.
    EXPECT_EQ(g_told, (Texts{"a as 1", "b as 2", "late as 2"}));
}

// Three subscriptions share the same callback and reference constant, two of plugin 1 and one of
// plugin 2, so only the plugin tells them apart. The refused calls must leave all three in place.
TEST_F(SharedData, UnsharingEndsOneMatchingSubscriptionOfTheCaller) {
    Subscriber s{"s", nullptr}, other{"other", nullptr};
    ASSERT_EQ(Share(1, "test/value", TVEK_TYPE_INT, &s), 1);
    ASSERT_EQ(Share(1, "test/value", TVEK_TYPE_INT, &s), 1);
    ASSERT_EQ(Share(2, "test/value", TVEK_TYPE_INT, &s), 1);
    TVEKDataRef value = TVEKFindDataRef("test/value");

    EXPECT_EQ(Unshare(1, "test/value", TVEK_TYPE_INT, nullptr), 0) << "no callback";
    EXPECT_EQ(Unshare(1, "test/value", TVEK_TYPE_FLOAT, &s), 0) << "another type";
    EXPECT_EQ(Unshare(1, "test/other", TVEK_TYPE_INT, &s), 0) << "another name";
    EXPECT_EQ(Unshare(1, "test/value", TVEK_TYPE_INT, &other), 0) << "another refcon";
    EXPECT_EQ(Unshare(3, "test/value", TVEK_TYPE_INT, &s), 0) << "another plugin";
    // Only one of plugin 1's two equal subscriptions goes, so the next write still reaches it
    // once.
    EXPECT_EQ(Unshare(1, "test/value", TVEK_TYPE_INT, &s), 1);
    TVEKSetDatai(value, 1);
    EXPECT_EQ(g_told, (Texts{"s as 1", "s as 2"})) << "one of the two copies is left";

    EXPECT_EQ(Unshare(1, "test/value", TVEK_TYPE_INT, &s), 1);
    EXPECT_EQ(Unshare(2, "test/value", TVEK_TYPE_INT, &s), 1);
    // Plugin 2 had a single subscription, which the line before ended, so a second attempt finds
    // nothing.
    EXPECT_EQ(Unshare(2, "test/value", TVEK_TYPE_INT, &s), 0);
    // The item stays, with its value.
    EXPECT_EQ(TVEKFindDataRef("test/value"), value);
    EXPECT_EQ(TVEKGetDatai(value), 1);
}

// The first share fixes the type of a name. Sharing it as another type returns 0, subscribes
// nobody and leaves the item a float, so there is nothing to unshare under the other type either.
TEST_F(SharedData, ANameSharedWithAnotherTypeIsRefused) {
    Subscriber s{"s", nullptr};
    ASSERT_EQ(Share(1, "test/value", TVEK_TYPE_FLOAT, &s), 1);
    EXPECT_EQ(Share(2, "test/value", TVEK_TYPE_INT, &s), 0);
    EXPECT_EQ(Unshare(2, "test/value", TVEK_TYPE_INT, &s), 0);
    TVEKDataRef value = TVEKFindDataRef("test/value");
    EXPECT_EQ(TVEKGetDataRefTypes(value), TVEK_TYPE_FLOAT);
    TVEKSetDataf(value, 1.0f);
    EXPECT_EQ(g_told, Texts{"s as 1"}) << "the refused share subscribed nothing";
    EXPECT_EQ(Share(2, nullptr, TVEK_TYPE_INT, &s), 0) << "a null name shares nothing";
    EXPECT_EQ(Unshare(2, nullptr, TVEK_TYPE_INT, &s), 0);
}

TEST_F(SharedData, ATypeValueOfSeveralBitsMakesAnItemWithoutAccessors) {
    Subscriber s{"s", nullptr};
    // The two bits together make 3. The item keeps that number as its type, and neither the int
    // nor the float functions reach a value through it.
    ASSERT_EQ(Share(1, "test/odd", TVEK_TYPE_INT | TVEK_TYPE_FLOAT, &s), 1);
    TVEKDataRef odd = TVEKFindDataRef("test/odd");
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(TVEKGetDataRefTypes(odd), 3);
    TVEKSetDatai(odd, 5);
    TVEKSetDataf(odd, 5.0f);
    EXPECT_EQ(TVEKGetDatai(odd), 0);
    EXPECT_EQ(TVEKGetDataf(odd), 0.0f);
    EXPECT_EQ(g_told, Texts{}) << "nothing was written";
}

// A plugin's own dataref keeps the name: the item exists but reaches the
// plugin's accessors, and the refused publication as the host tells nobody.
float FortyTwo(void*) { return 42.0f; }
// Messages passed to Error; SetUp does not clear this record, and only the test below adds to it.
Texts g_errors;
void Error(const char* message) { g_errors.push_back(message); }

TEST_F(SharedData, ANamePublishedByAPluginStaysWithIt) {
    TVEKDataRef own = nullptr;
    RunAs(1, [&] {
        // The only accessor given is the one that reads a float, and the writable argument is 0.
        // Registering comes before the share, so the name is already taken when plugin 2 asks for
        // it.
        own = TVEKRegisterDataAccessor("test/own", TVEK_TYPE_FLOAT, 0, nullptr, nullptr, &FortyTwo,
                                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, nullptr, nullptr);
    });
    Subscriber s{"s", nullptr};
    RunAs(2, [&] {
        // Set before the share, so that an error reported while the item is being published would
        // be recorded.
        TVEKSetErrorCallback(&Error);
        // Sharing succeeds and subscribes plugin 2 even though the name belongs to plugin 1.
        EXPECT_EQ(TVEKShareData("test/own", TVEK_TYPE_FLOAT, &Told, &s), 1);
    });
    EXPECT_EQ(g_errors, Texts{});
    EXPECT_EQ(TVEKFindDataRef("test/own"), own);
    // 42 can only come from FortyTwo, so the name still leads to plugin 1's accessor and not to
    // storage of the host.
    EXPECT_EQ(TVEKGetDataf(own), 42.0f);
    EXPECT_EQ(TVEKCanWriteDataRef(own), 0);
}

}  // namespace
