// Folder listing and paging, path splitting, the host's folders, versions and
// data files, driven through the exported interface with the host current.
// The host record is a plugin record like any other: the cases that need a
// plugin with native paths or an error callback turn these on for it.
#include <TVEK/TVEKHost.h>
#include <TVEK/TVEKPlugin.h>
#include <TVEK/TVEKUtilities.h>

#include "TVEKStandInHost.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using tvek_host::StandInHost;

class UtilitiesTest : public tvek_test::NoPluginsTest {};

// ---- Folder listing ----------------------------------------------------------

// A folder with the files a and c and the subfolder bb.
class DirectoryContentsTest : public UtilitiesTest {
protected:
    void SetUp() override {
        // The order matters: the files must exist before FullListing reads the folder, because
        // order_ is the yardstick for the paging cases.
        UtilitiesTest::SetUp();
        env_.sim.WriteFile("listing/a", "");
        env_.sim.MakeDir("listing/bb");
        env_.sim.WriteFile("listing/c", "");
        folder_ = env_.sim.Root() + "listing";
        order_ = FullListing(folder_);
    }

    // The folder's names in the order the listing yields them, read in one page.
    static std::vector<std::string> FullListing(const std::string& folder) {
        // The buffer starts full of x rather than zeros, so a name delivered without its NUL would
        // run on into the filler instead of looking properly ended.
        std::vector<char> names(4096, 'x');
        int total = -1, returned = -1;
        // A null index array with count 0 sets no limit on the page; only the byte size does. The
        // result 1 means that the end of the list was delivered too.
        EXPECT_EQ(TVEKGetDirectoryContents(folder.c_str(), 0, names.data(),
                                           static_cast<int>(names.size()), nullptr, 0, &total,
                                           &returned),
                  1);
        EXPECT_EQ(total, returned);
        return Split(names.data(), returned);
    }

    // The count names packed one after the other, each with its NUL.
    static std::vector<std::string> Split(const char* packed, int count) {
        std::vector<std::string> out;
        // The count bounds the walk, so the closing empty name is not taken for an entry. With a,
        // bb, c the names start at offsets 0, 2 and 5.
        for (int i = 0; i < count; ++i) {
            out.emplace_back(packed);
            packed += out.back().size() + 1;
        }
        return out;
    }

    // Sums the packed size of the half-open range from..to, NULs included. The whole sample folder
    // takes 2 + 3 + 2 = 7 bytes, without the closing empty name.
    static int Bytes(const std::vector<std::string>& names, size_t from, size_t to) {
        int bytes = 0;
        for (size_t i = from; i < to; ++i) bytes += static_cast<int>(names[i].size()) + 1;
        return bytes;
    }

    std::string folder_;
    // Listing order is not assumed to be alphabetical, so the cases compare against this recorded
    // order instead of fixed names.
    std::vector<std::string> order_;
};

TEST_F(DirectoryContentsTest, ListsFilesAndFoldersButNotDotEntries) {
    std::set<std::string> names(order_.begin(), order_.end());
    EXPECT_EQ(names, (std::set<std::string>{"a", "bb", "c"}));
    // A set would hide a name listed twice; the count catches that.
    EXPECT_EQ(order_.size(), 3u);
}

// Whatever order the folder yields, two names fill 5 of 6 bytes and the third
// needs 2: the page ends there, and the next one delivers it and the end.
TEST_F(DirectoryContentsTest, SixByteBufferPagesAtTheNameThatDoesNotFit) {
    // The case goes on only if bb is among the first two names, as 2 + 3 = 5. The fixed offset 5
    // in the untouched check below rests on this.
    ASSERT_EQ(Bytes(order_, 0, 2), 5);
    char names[16];
    std::memset(names, '#', sizeof names);
    int total = -1, returned = -1;
    EXPECT_EQ(TVEKGetDirectoryContents(folder_.c_str(), 0, names, 6, nullptr, 0, &total,
                                       &returned),
              0);
    EXPECT_EQ(total, 3);
    EXPECT_EQ(returned, 2);
    EXPECT_EQ(Split(names, 2), std::vector<std::string>(order_.begin(), order_.begin() + 2));
    // Byte 5 lies inside the 6 bytes offered, yet it must stay untouched: neither a part of the
    // third name nor a closing empty name may be written when the page stops early.
    for (size_t i = 5; i < sizeof names; ++i) EXPECT_EQ(names[i], '#') << "byte " << i;

    std::memset(names, '#', sizeof names);
    // The next page starts at first plus returned, here 0 + 2. The total still counts the whole
    // folder, not what remains.
    EXPECT_EQ(TVEKGetDirectoryContents(folder_.c_str(), 2, names, 6, nullptr, 0, &total,
                                       &returned),
              1);
    EXPECT_EQ(total, 3);
    EXPECT_EQ(returned, 1);
    // For a one-letter last name, end is 2: the letter and its NUL fill bytes 0 and 1, and the
    // closing NUL is byte 2.
    const size_t end = order_[2].size() + 1;
    EXPECT_EQ(std::string(names), order_[2]);
    EXPECT_EQ(names[end], '\0');  // the closing empty name
    for (size_t i = end + 1; i < sizeof names; ++i) EXPECT_EQ(names[i], '#') << "byte " << i;
}

TEST_F(DirectoryContentsTest, ExactFitLeavesNoRoomForTheEnd) {
    // exact is 7, so all three names fit but the closing empty name would need an eighth byte.
    // That is why the call returns 0 although no name is left; the 4 extra bytes reveal a write
    // past the size.
    const int exact = Bytes(order_, 0, 3);
    std::vector<char> names(static_cast<size_t>(exact) + 4, '#');
    int total = -1, returned = -1;
    EXPECT_EQ(TVEKGetDirectoryContents(folder_.c_str(), 0, names.data(), exact, nullptr, 0,
                                       &total, &returned),
              0);
    EXPECT_EQ(returned, 3);
    EXPECT_EQ(Split(names.data(), 3), order_);
    EXPECT_EQ(names[static_cast<size_t>(exact)], '#');

    std::vector<char> before = names;
    // Starting at total is the normal follow-up to a full page: it yields no names, only the end,
    // and so reports 1.
    EXPECT_EQ(TVEKGetDirectoryContents(folder_.c_str(), total, names.data(), exact, nullptr, 0,
                                       &total, &returned),
              1);
    EXPECT_EQ(returned, 0);
    EXPECT_EQ(names[0], '\0');
    // Nothing but the closing name is written.
    EXPECT_TRUE(std::equal(names.begin() + 1, names.end(), before.begin() + 1));
}

TEST_F(DirectoryContentsTest, FullIndexArrayLeavesNoEntryForTheEnd) {
    char names[64];
    char* indices[4];
    // A marker that differs both from null, which closes the list, and from the address of any
    // name delivered here, so an entry that was not written can be recognized.
    char* const untouched = names + 63;
    std::fill(std::begin(indices), std::end(indices), untouched);
    int total = -1, returned = -1;
    // The bytes are ample here: 7 for the names and 1 for the end, out of 64. The index array is
    // what stops the page, since the end needs an entry of its own.
    EXPECT_EQ(TVEKGetDirectoryContents(folder_.c_str(), 0, names, sizeof names, indices, 3,
                                       &total, &returned),
              0);
    EXPECT_EQ(total, 3);
    EXPECT_EQ(returned, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(std::string(indices[i]), order_[static_cast<size_t>(i)]);
    // The entries point into the caller's names buffer rather than at separate storage, so they
    // are valid only as long as that buffer keeps its contents.
    EXPECT_EQ(indices[0], names);
    EXPECT_EQ(indices[3], untouched);

    // One more entry: the list is closed by a null entry and an empty name.
    EXPECT_EQ(TVEKGetDirectoryContents(folder_.c_str(), 0, names, sizeof names, indices, 4,
                                       &total, &returned),
              1);
    EXPECT_EQ(returned, 3);
    EXPECT_EQ(indices[3], nullptr);
    EXPECT_EQ(names[Bytes(order_, 0, 3)], '\0');
}

TEST_F(DirectoryContentsTest, IndexArrayLimitsThePage) {
    char names[64];
    char* indices[2] = {nullptr, nullptr};
    int returned = -1;
    // With one index entry the page holds one name, however much room the names buffer has. The
    // null total output is simply skipped.
    EXPECT_EQ(TVEKGetDirectoryContents(folder_.c_str(), 0, names, sizeof names, indices, 1,
                                       nullptr, &returned),
              0);
    EXPECT_EQ(returned, 1);
    EXPECT_EQ(std::string(indices[0]), order_[0]);
    EXPECT_EQ(indices[1], nullptr);
}

TEST_F(DirectoryContentsTest, NullNamesBufferOnlyCounts) {
    char* indices[4] = {nullptr, nullptr, nullptr, nullptr};
    // Without a names buffer the stated size of 100 counts for nothing, with or without an index
    // array. The total is still computed, but the end is not delivered, so the result is 0.
    for (char** index : {static_cast<char**>(nullptr), indices}) {
        int total = -1, returned = -1;
        EXPECT_EQ(TVEKGetDirectoryContents(folder_.c_str(), 0, nullptr, 100, index, 4, &total,
                                           &returned),
                  0);
        EXPECT_EQ(total, 3);
        EXPECT_EQ(returned, 0);
    }
    for (char* entry : indices) EXPECT_EQ(entry, nullptr);
}

TEST_F(DirectoryContentsTest, FirstOutsideTheListDeliversOnlyTheEnd) {
    // The valid starts are 0 to 2. Negative values are not clamped to 0, which would list the
    // folder again; they behave like a start at or past the total.
    for (int first : {-1, -1000, 3, 4, 1000}) {
        SCOPED_TRACE(first);
        char names[8];
        std::memset(names, '#', sizeof names);
        char* indices[2] = {names + 7, names + 7};
        int total = -1, returned = -1;
        EXPECT_EQ(TVEKGetDirectoryContents(folder_.c_str(), first, names, sizeof names, indices,
                                           2, &total, &returned),
                  1);
        EXPECT_EQ(total, 3);
        EXPECT_EQ(returned, 0);
        EXPECT_EQ(names[0], '\0');
        // The end costs exactly one byte and one index entry, so the second of each keeps its
        // marker.
        EXPECT_EQ(names[1], '#');
        EXPECT_EQ(indices[0], nullptr);
        EXPECT_EQ(indices[1], names + 7);
    }
}

TEST_F(DirectoryContentsTest, NoRoomMeansNoEnd) {
    char names[4] = {'#', '#', '#', '#'};
    char* indices[1] = {names + 3};
    int returned = -1;
    struct Case {
        int size;
        char** indices;
        int indexCount;
    };
    // Starting at 3 leaves only the end to deliver. It is held back by a zero or negative size, or
    // by an index array with no entries even though 4 bytes are free. An absent array sets no such
    // limit.
    for (const Case& c : {Case{0, nullptr, 0}, Case{-5, nullptr, 0}, Case{4, indices, 0}}) {
        EXPECT_EQ(TVEKGetDirectoryContents(folder_.c_str(), 3, names, c.size, c.indices,
                                           c.indexCount, nullptr, &returned),
                  0);
        EXPECT_EQ(returned, 0);
    }
    EXPECT_EQ(std::string(names, 4), "####");
    EXPECT_EQ(indices[0], names + 3);
}

TEST_F(DirectoryContentsTest, NullCountOutputsAreAllowed) {
    char names[64];
    EXPECT_EQ(TVEKGetDirectoryContents(folder_.c_str(), 0, names, sizeof names, nullptr, 0,
                                       nullptr, nullptr),
              1);
}

TEST_F(DirectoryContentsTest, PagingThroughALargeFolderReturnsEveryNameOnce) {
    std::set<std::string> expected;
    for (int i = 0; i < 57; ++i) {
        // The multiplier gives distinct numbers of one to six digits, so the names differ in
        // length and page borders do not depend on a uniform size.
        std::string name = "entry-" + std::to_string(i * 7919);
        env_.sim.WriteFile("large/" + name, "");
        expected.insert(name);
    }
    const std::string folder = env_.sim.Root() + "large";
    std::vector<std::string> seen;
    int first = 0;
    // The bound keeps a listing that never reports its end from looping forever. Names take 8 to
    // 13 bytes with their NUL, so three fit in 40 (at most 39), while even the four shortest need
    // 8 + 11 + 12 + 12 = 43. The 57 names therefore take 19 pages.
    for (int page = 0; page < 100; ++page) {
        char names[40];
        char* indices[4];
        int total = -1, returned = -1;
        int done = TVEKGetDirectoryContents(folder.c_str(), first, names, sizeof names, indices,
                                            4, &total, &returned);
        ASSERT_EQ(total, 57);
        // The names are copied out before the next round, because the buffer they point into
        // belongs to this page only.
        for (int i = 0; i < returned; ++i) seen.emplace_back(indices[i]);
        first += returned;
        if (done) break;
        // Without this check an unfinished page with no names would repeat the same request, since
        // first would not move.
        ASSERT_GT(returned, 0) << "a page must make progress";
    }
    // The size comparison finds names delivered twice, and the set comparison finds missing or
    // foreign ones.
    EXPECT_EQ(seen.size(), expected.size());
    EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()), expected);
}

TEST_F(UtilitiesTest, MissingOrNullFolderListsAsEmpty) {
    const std::string missing = env_.sim.Root() + "no-such-folder";
    for (const char* path : {missing.c_str(), static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(path ? path : "(null)");
        char names[4] = {'#', '#', '#', '#'};
        char* indices[1] = {names};
        int total = -1, returned = -1;
        // Both paths count as a finished listing with no names, not as an error: the result is 1
        // and the end is written, so a caller's paging loop stops at once.
        EXPECT_EQ(TVEKGetDirectoryContents(path, 0, names, sizeof names, indices, 1, &total,
                                           &returned),
                  1);
        EXPECT_EQ(total, 0);
        EXPECT_EQ(returned, 0);
        EXPECT_EQ(names[0], '\0');
        EXPECT_EQ(names[1], '#');
        EXPECT_EQ(indices[0], nullptr);
    }
}

// ---- Splitting a path --------------------------------------------------------

TEST(ExtractFileAndPathTest, SplitsInPlace) {
    struct Case {
        const char* path;
        const char* folder;  // the text after the call
        const char* name;
        bool nameIsText;     // the result points at the start of the text
    };
    // The rule is to drop one trailing separator, then cut at the last one left. For "/a/b//" this
    // gives "/a/b/" and then "/a/b" with an empty name. "/" becomes empty before the cut, so
    // nothing is cut, whereas "//" leaves "/" to cut.
    const Case cases[] = {
        {"/a/b", "/a", "b", false},
        {"/a/b/", "/a", "b", false},  // one trailing separator is dropped
        {"/a", "", "a", false},
        {"a", "a", "a", true},        // no separator: the text is also the name
        {"a/", "a", "a", true},
        {"/", "", "", true},          // the separator alone becomes empty
        {"", "", "", true},
        {"//", "", "", false},
        {"/a/b//", "/a/b", "", false},  // only one trailing separator goes
        {"dir/sub/file.txt", "dir/sub", "file.txt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The call writes NULs into its argument, so each literal is copied with its own NUL into
        // writable memory.
        std::vector<char> text(c.path, c.path + std::strlen(c.path) + 1);
        char* name = TVEKExtractFileAndPath(text.data());
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(text.data(), c.folder);
        EXPECT_STREQ(name, c.name);
        // The texts alone cannot tell "/" from "//", as both give two empty strings. The pointer
        // can: it equals the start only if no separator was left to cut at.
        EXPECT_EQ(name == text.data(), c.nameIsText);
        EXPECT_GE(name, text.data());
        // The name lies in the same buffer and needs no freeing of its own. For an empty name it
        // points at a NUL that is still inside the text.
        EXPECT_LT(name, text.data() + text.size());
    }
}

TEST(ExtractFileAndPathTest, NullPathGivesNull) {
    EXPECT_EQ(TVEKExtractFileAndPath(nullptr), nullptr);
}

// ---- The host's folders ------------------------------------------------------

// A host that writes 600 bytes where 512 were agreed.
std::string& OversizedPath() {
    static std::string text = [] {
        std::string t = "/";
        // The slash and 598 letters make 599 bytes, and the final slash makes 600. The running
        // alphabet makes a shifted or wrongly cut text differ from the expected one.
        for (int i = 0; t.size() < 599; ++i) t += static_cast<char>('a' + i % 26);
        return t + "/";
    }();
    return text;
}
void WriteOversizedPath(char* buffer) {
    // The hook gets only a pointer and no size, so it writes all 601 bytes, NUL included. Whoever
    // calls it must supply at least that much room.
    std::memcpy(buffer, OversizedPath().c_str(), OversizedPath().size() + 1);
}

TEST_F(UtilitiesTest, SystemAndPrefsPathsComeFromTheHost) {
    env_.host.SetPrefsPath(env_.sim.Root() + "Output/preferences");
    char path[TVEK_PATH_BUFFER_SIZE];
    TVEKGetSystemPath(path);
    EXPECT_EQ(std::string(path), env_.sim.Root());
    TVEKGetPrefsPath(path);
    EXPECT_EQ(std::string(path), env_.sim.Root() + "Output/preferences");
    // Slot 37 is the system path request and slot 38 the preferences one. Each getter asks the
    // host exactly once.
    EXPECT_EQ(env_.host.CallsTo(37).size(), 1u);
    EXPECT_EQ(env_.host.CallsTo(38).size(), 1u);
}

// The host is current, and it converts paths: the text is cut to 511 bytes and
// nothing lands beyond the plugin's 512-byte buffer.
TEST_F(UtilitiesTest, OversizedHostPathIsCutToTheBuffer) {
    ASSERT_EQ(OversizedPath().size(), 600u);
    env_.host.Hooks().getSystemPath = WriteOversizedPath;
    env_.host.Hooks().getPrefsPath = WriteOversizedPath;
    for (void (*get)(char*) : {TVEKGetSystemPath, TVEKGetPrefsPath}) {
        // 1024 bytes leave room for the whole 600-byte text, so an overrun lands in the marked
        // area and is reported instead of damaging other memory.
        std::vector<char> guarded(1024, '#');
        get(guarded.data());
        EXPECT_EQ(std::string(guarded.data()), OversizedPath().substr(0, 511));
        EXPECT_EQ(guarded[511], '\0');
        // The assertion stops at the first stray byte, which avoids hundreds of failures from a
        // single overrun.
        for (size_t i = 512; i < guarded.size(); ++i)
            ASSERT_EQ(guarded[i], '#') << "byte " << i << " written beyond the buffer";
    }
}

// With native paths the host's text is not converted; a text longer than the
// buffer is still cut rather than written past it.
TEST_F(UtilitiesTest, NativePathsKeepTheHostTextWithinTheBuffer) {
    TVEKEnableFeature("TVEK_USE_NATIVE_PATHS", 1);
    // If the feature were not on, the rest would merely repeat the converted case and prove
    // nothing about native paths.
    ASSERT_EQ(TVEKIsFeatureEnabled("TVEK_USE_NATIVE_PATHS"), 1);

    std::string exact = "/";
    while (exact.size() < 510) exact += "n";
    // 1 + 509 + 1 gives 511 bytes, and the NUL takes the last of the 512. One byte more would have
    // to be cut.
    exact += "/";  // 511 bytes: the longest text that fits
    env_.host.SetSystemPath(exact);
    std::vector<char> guarded(1024, '#');
    TVEKGetSystemPath(guarded.data());
    EXPECT_EQ(std::string(guarded.data()), exact);

    env_.host.Hooks().getSystemPath = WriteOversizedPath;
    // The markers are restored, because the first part has already written to the buffer.
    std::fill(guarded.begin(), guarded.end(), '#');
    TVEKGetSystemPath(guarded.data());
    EXPECT_EQ(std::string(guarded.data()), OversizedPath().substr(0, 511));
    for (size_t i = 512; i < guarded.size(); ++i)
        ASSERT_EQ(guarded[i], '#') << "byte " << i << " written beyond the buffer";
    EXPECT_STREQ(TVEKGetDirectorySeparator(), "/");
}

TEST_F(UtilitiesTest, NullPathBufferIsIgnored) {
    TVEKGetSystemPath(nullptr);
    TVEKGetPrefsPath(nullptr);
    // A null buffer is turned away before the host is asked, so the host never receives a null to
    // write to.
    EXPECT_TRUE(env_.host.CallsTo(37).empty());
    EXPECT_TRUE(env_.host.CallsTo(38).empty());
}

TEST_F(UtilitiesTest, DirectorySeparatorIsAStableSlash) {
    const char* separator = TVEKGetDirectorySeparator();
    EXPECT_STREQ(separator, "/");
    // The pointers are compared, not the texts: repeated calls must return the same string.
    EXPECT_EQ(TVEKGetDirectorySeparator(), separator);
}

// ---- Versions and initialization -------------------------------------------------

TEST_F(UtilitiesTest, VersionsFillOnlyTheGivenOutputs) {
    env_.host.SetVersions(1210, 7);
    int hostVersion = -1, libraryVersion = -1, hostID = -1;
    TVEKGetVersions(&hostVersion, &libraryVersion, &hostID);
    EXPECT_EQ(hostVersion, 1210);
    EXPECT_EQ(libraryVersion, TVEK_INTERFACE_VERSION);
    // The literal pins the constant: a change of the interface version has to be made here as
    // well.
    EXPECT_EQ(libraryVersion, 301);
    EXPECT_EQ(hostID, 7);

    libraryVersion = -1;
    TVEKGetVersions(nullptr, &libraryVersion, nullptr);
    EXPECT_EQ(libraryVersion, 301);

    hostVersion = hostID = -1;
    TVEKGetVersions(&hostVersion, nullptr, &hostID);
    EXPECT_EQ(hostVersion, 1210);
    EXPECT_EQ(hostID, 7);

    // The calls recorded above are dropped so that the count covers only the next one. Even with
    // no outputs to fill, the host is asked once, through slot 39.
    env_.host.ClearCalls();
    TVEKGetVersions(nullptr, nullptr, nullptr);
    EXPECT_EQ(env_.host.CallsTo(39).size(), 1u);
}

// Needs a process in which no case has initialized the library yet.
TEST(InitializedTest, FollowsTheHostTableAndStaysSetAfterShutdown) {
    EXPECT_EQ(TVEKInitialized(), 0);
    // The case builds its own simulator folder and host instead of using the fixture, so that the
    // state before Initialize can be observed.
    tvek_test::TempSim sim;
    StandInHost host;
    host.SetSystemPath(sim.Root());
    host.Initialize();
    EXPECT_EQ(TVEKInitialized(), 1);
    host.Shutdown();
    // The flag records that initialization has happened, not that a host is running now.
    EXPECT_EQ(TVEKInitialized(), 1);
}

// ---- Data files --------------------------------------------------------------

struct DataFileCall {
    // The slot is 114 for a load and 115 for a save, so both hooks can share one list that also
    // keeps their order.
    int slot;
    int type;
    // The path is stored as a copy, so a record does not depend on the caller's text. The hooks
    // store a null as "(null)", since a string cannot be built from a null pointer.
    std::string path;
    bool operator==(const DataFileCall&) const = default;
};
std::vector<DataFileCall> gDataFileCalls;
int RecordLoad(int type, const char* path) {
    gDataFileCalls.push_back({114, type, path ? path : "(null)"});
    // The result depends on the type and differs from that of a save: type 1 gives 41 here and 51
    // there. None of the accepted types gives 0, which stands for a refusal.
    return 40 + type;
}
int RecordSave(int type, const char* path) {
    gDataFileCalls.push_back({115, type, path ? path : "(null)"});
    return 50 + type;
}

class DataFileTest : public UtilitiesTest {
protected:
    void SetUp() override {
        UtilitiesTest::SetUp();
        env_.host.Hooks().loadDataFile = RecordLoad;
        env_.host.Hooks().saveDataFile = RecordSave;
        // The list is global and outlives a case, so each case has to start by emptying it.
        gDataFileCalls.clear();
    }
};

// Global because the error callback is a plain function without a context argument. DataFileTest
// does not clear it; the case using it does.
std::vector<std::string> gErrors;
void RecordError(const char* message) { gErrors.emplace_back(message); }

TEST_F(DataFileTest, RefusalsTellTheErrorCallbackWhy) {
    gErrors.clear();
    TVEKSetErrorCallback(RecordError);
    const std::string badLoad = "Illegal file type passed to TVEKLoadDataFile.";
    const std::string nullLoad = "Null file path passed to TVEKLoadDataFile.";
    const std::string badSave = "Illegal file type passed to TVEKSaveDataFile.";
    const std::string nullSave = "Null file path passed to TVEKSaveDataFile.";
    struct Case {
        int (*call)(int, const char*);
        int type;
        const char* path;
        const std::string* message;
    };
    // The path is checked before the type: type 0 or 5 with a null path reports the path. The
    // order shows only when both arguments are wrong.
    const Case cases[] = {
        {TVEKLoadDataFile, 3, "a", &badLoad},
        {TVEKLoadDataFile, 1, nullptr, &nullLoad},
        {TVEKLoadDataFile, 0, nullptr, &nullLoad},  // the null path, not the type
        {TVEKSaveDataFile, -2, "a", &badSave},
        {TVEKSaveDataFile, 2, nullptr, &nullSave},
        {TVEKSaveDataFile, 5, nullptr, &nullSave},  // the null path, not the type
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.message);
        gErrors.clear();
        EXPECT_EQ(c.call(c.type, c.path), 0);
        // Comparing the whole list demands exactly one message per refusal, even when both
        // arguments are bad.
        EXPECT_EQ(gErrors, std::vector<std::string>{*c.message});
    }
    EXPECT_TRUE(gDataFileCalls.empty());

    gErrors.clear();
    // A valid call afterwards shows that the host's result comes back as it is, 40 + 1, and that
    // success reports nothing.
    EXPECT_EQ(TVEKLoadDataFile(1, "a"), 41);
    EXPECT_TRUE(gErrors.empty());
}

TEST_F(DataFileTest, ValidTypesReachTheHostUnchanged) {
    EXPECT_EQ(TVEKLoadDataFile(1, "Output/situations/a.sit"), 41);
    EXPECT_EQ(TVEKLoadDataFile(2, "b"), 42);
    EXPECT_EQ(TVEKSaveDataFile(2, "Output/replays/c.rep"), 52);
    // An empty path is not a null path: it is passed on, and the host decides what to do with it.
    EXPECT_EQ(TVEKSaveDataFile(1, ""), 51);
    EXPECT_EQ(gDataFileCalls, (std::vector<DataFileCall>{{114, 1, "Output/situations/a.sit"},
                                                         {114, 2, "b"},
                                                         {115, 2, "Output/replays/c.rep"},
                                                         {115, 1, ""}}));
}

TEST_F(DataFileTest, RefusalsReturnZeroWithoutCallingTheHost) {
    struct Case {
        int (*call)(int, const char*);
        int type;
        const char* path;
    };
    // The accepted types are 1 and 2, so 0 and 3 test both borders. This case sets no error
    // callback, so the refusals must work without one.
    const Case cases[] = {
        {TVEKLoadDataFile, 0, "a"},   {TVEKLoadDataFile, 3, "a"},
        {TVEKLoadDataFile, -1, "a"},  {TVEKLoadDataFile, 1, nullptr},
        {TVEKLoadDataFile, 9, nullptr}, {TVEKSaveDataFile, 0, "a"},
        {TVEKSaveDataFile, 3, "a"},   {TVEKSaveDataFile, 1, nullptr},
        {TVEKSaveDataFile, 7, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.call == TVEKLoadDataFile ? "load " : "save ")
                                        << c.type << " " << (c.path ? c.path : "(null)"));
        EXPECT_EQ(c.call(c.type, c.path), 0);
    }
    // A zero result alone could have come from the host; the empty list shows that the hooks were
    // never reached.
    EXPECT_TRUE(gDataFileCalls.empty());
}

}  // namespace
