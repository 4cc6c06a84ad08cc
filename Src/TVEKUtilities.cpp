// Log, folders and paths, folder listing, versions and data files, and the
// text helpers the other families use when they hand texts to plugins.
// The log, language and symbol lookup are pass-throughs (TVEKPassThrough.S).
#include "TVEKDiagnosticsHooks.h"
#include "TVEKFamilyHooks.h"
#include "TVEKHostTable.h"
#include "TVEKLifecycle.h"
#include "TVEKLog.h"
#include "TVEKPluginTable.h"
#include "TVEKText.h"

#include <TVEK/TVEKPlugin.h>
#include <TVEK/TVEKUtilities.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <list>
#include <map>
#include <set>
#include <utility>

char gDirSeparator[2] = "/";

namespace {
// Buttons pressed and not yet released, in press order, one entry per press.
// Shared by every plugin: a hold belongs to no one.
std::vector<int> gButtons;
}  // namespace

namespace {

// The separator of plugins that use native paths.
const char kNativeSeparator[] = "/";

constexpr int kPathBufferSize = TVEK_PATH_BUFFER_SIZE;

bool IsDataFileType(int fileType) { return fileType == 1 || fileType == 2; }

void DeliverHostPath(void (*slot)(char*), char* outPath) {
    if (!outPath) return;
    char hostText[kFolderPathRoom] = {};
    slot(hostText);
    hostText[kFolderPathRoom - 1] = '\0';
    if (TVEKNeedPathConvert()) {
        std::string text(hostText);
        TVEKUTF8ToOld(text);
        strcpytrunc(outPath, text.c_str(), kPathBufferSize);
    } else {
        strcpytrunc(outPath, hostText, kPathBufferSize);
    }
}

}  // namespace

// ---- Text helpers ----------------------------------------------------------

void strcpytrunc(char* destination, const char* text, int size) {
    if (!destination || size <= 0) return;
    if (!text) text = "";
    size_t length = std::strlen(text);
    size_t limit = static_cast<size_t>(size) - 1;
    if (length > limit) length = limit;
    std::memcpy(destination, text, length);
    destination[length] = '\0';
}

// Plugins without native paths and the host both use UTF-8 here.
void TVEKOldToUTF8(std::string&) {}
void TVEKUTF8ToOld(std::string&) {}

// ---- Folders and paths -----------------------------------------------------

TVEK_API void TVEKGetSystemPath(char* outPath) {
    TVEK_MAIN_THREAD_ONLY();
    DeliverHostPath(gHooks->getSystemPath, outPath);
}

TVEK_API void TVEKGetPrefsPath(char* outPath) {
    TVEK_MAIN_THREAD_ONLY();
    DeliverHostPath(gHooks->getPrefsPath, outPath);
}

TVEK_API const char* TVEKGetDirectorySeparator(void) {
    TVEK_MAIN_THREAD_ONLY("/");
    return TVEKNeedPathConvert() ? gDirSeparator : kNativeSeparator;
}

TVEK_API char* TVEKExtractFileAndPath(char* fullPath) {
    TVEK_MAIN_THREAD_ONLY(fullPath);
    if (!fullPath || fullPath[0] == '\0') return fullPath;
    const char separator = TVEKGetDirectorySeparator()[0];
    long i = static_cast<long>(std::strlen(fullPath)) - 1;
    // Only one trailing separator is dropped.
    if (fullPath[i] == separator) {
        fullPath[i] = '\0';
        --i;
    }
    if (i < 0) return fullPath;
    while (i > 0 && fullPath[i] != separator) --i;
    if (fullPath[i] == separator) {
        fullPath[i] = '\0';
        return fullPath + i + 1;
    }
    return fullPath;
}

TVEK_API int TVEKGetDirectoryContents(const char* path, int firstReturn, char* fileNames,
                                      int fileNameBufSize, char** indices, int indexCount,
                                      int* totalFiles, int* returnedFiles) {
    TVEK_MAIN_THREAD_ONLY(0);
    const bool convert = TVEKNeedPathConvert();
    std::vector<std::string> names;
    // No folder at all lists like a folder that cannot be read.
    if (path) {
        std::string folder(path);
        if (convert) TVEKOldToUTF8(folder);
        TVEKFetchDirectoryContents(folder.c_str(), "*.*", names);
    }
    if (convert)
        for (std::string& name : names) TVEKUTF8ToOld(name);

    const int count = static_cast<int>(names.size());
    long room = fileNames ? fileNameBufSize : 0;
    if (totalFiles) *totalFiles = count;

    int returned = 0;
    char* write = fileNames;
    int result = 0;
    bool pageFull = false;
    if (firstReturn >= 0 && firstReturn < count) {
        for (int i = firstReturn; i < count; ++i) {
            const std::string& name = names[static_cast<size_t>(i)];
            const long needed = static_cast<long>(name.size()) + 1;
            if (needed > room || (indices && returned >= indexCount)) {
                pageFull = true;
                break;
            }
            if (indices) indices[returned] = write;
            std::memcpy(write, name.c_str(), static_cast<size_t>(needed));
            write += needed;
            room -= needed;
            ++returned;
        }
    }
    // The list is closed by an empty name (and a null index) only when both
    // still fit; otherwise the caller has to come back for the end.
    if (!pageFull && room > 0 && !(indices && returned >= indexCount)) {
        *write = '\0';
        if (indices) indices[returned] = nullptr;
        result = 1;
    }
    if (returnedFiles) *returnedFiles = returned;
    return result;
}

// ---- Library and host ------------------------------------------------------

TVEK_API int TVEKInitialized(void) {
    TVEK_MAIN_THREAD_ONLY(0);
    return gHooks != nullptr ? 1 : 0;
}

TVEK_API void TVEKGetVersions(int* hostVersion, int* libraryVersion, int* hostID) {
    TVEK_MAIN_THREAD_ONLY();
    int hostVersionValue = 0;
    int hostIDValue = 0;
    gHooks->getVersions(&hostVersionValue, &hostIDValue);
    if (hostID) *hostID = hostIDValue;
    if (hostVersion) *hostVersion = hostVersionValue;
    if (libraryVersion) *libraryVersion = TVEK_INTERFACE_VERSION;
}

// ---- Data files ------------------------------------------------------------

namespace {

// What a load and a save refuse, and why.
struct DataFileCall {
    int (*TVEKHostHooks::*slot)(int type, const char* path);
    const char* nullPath;
    const char* illegalType;
};

constexpr DataFileCall kLoadDataFile = {&TVEKHostHooks::loadDataFile,
                                        "Null file path passed to TVEKLoadDataFile.",
                                        "Illegal file type passed to TVEKLoadDataFile."};
constexpr DataFileCall kSaveDataFile = {&TVEKHostHooks::saveDataFile,
                                        "Null file path passed to TVEKSaveDataFile.",
                                        "Illegal file type passed to TVEKSaveDataFile."};

// A null path would reach the host as a text: refused, for the load as for
// the save.
int CallDataFileSlot(const DataFileCall& call, int fileType, const char* path) {
    if (!path) {
        TVEKSendError(call.nullPath);
        return 0;
    }
    if (!IsDataFileType(fileType)) {
        TVEKSendError(call.illegalType);
        return 0;
    }
    return (gHooks->*call.slot)(fileType, path);
}

}  // namespace

TVEK_API int TVEKLoadDataFile(int fileType, const char* path) {
    TVEK_MAIN_THREAD_ONLY(0);
    return CallDataFileSlot(kLoadDataFile, fileType, path);
}

TVEK_API int TVEKSaveDataFile(int fileType, const char* path) {
    TVEK_MAIN_THREAD_ONLY(0);
    return CallDataFileSlot(kSaveDataFile, fileType, path);
}

// ---- Key emulation and key names -------------------------------------------
// Key presses and keystroke commands are pass-throughs (TVEKPassThrough.S).

namespace {

struct TVEKKeyName_t {
    unsigned char code;
    const char* name;
};

// Searched in this order; the first row with the code wins.
constexpr TVEKKeyName_t kKeyNameTable[] = {
    // Editing and movement keys
    {0x08, "Backspace"}, {0x09, "Tab"}, {0x0C, "Clear"}, {0x0D, "Return"}, {0x1B, "Escape"},
    {0x20, "Space"}, {0x21, "Page Up"}, {0x22, "Page Down"}, {0x23, "End"}, {0x24, "Home"},
    {0x25, "Left"}, {0x26, "Up"}, {0x27, "Right"}, {0x28, "Down"}, {0x29, "Select"},
    {0x2A, "Print"}, {0x2B, "Execute"}, {0x2C, "Snapshot"}, {0x2D, "Insert"},
    {0x2E, "Delete"}, {0x2F, "Help"},
    // Digits and letters
    {0x30, "0"}, {0x31, "1"}, {0x32, "2"}, {0x33, "3"}, {0x34, "4"}, {0x35, "5"},
    {0x36, "6"}, {0x37, "7"}, {0x38, "8"}, {0x39, "9"}, {0x41, "A"}, {0x42, "B"},
    {0x43, "C"}, {0x44, "D"}, {0x45, "E"}, {0x46, "F"}, {0x47, "G"}, {0x48, "H"},
    {0x49, "I"}, {0x4A, "J"}, {0x4B, "K"}, {0x4C, "L"}, {0x4D, "M"}, {0x4E, "N"},
    {0x4F, "O"}, {0x50, "P"}, {0x51, "Q"}, {0x52, "R"}, {0x53, "S"}, {0x54, "T"},
    {0x55, "U"}, {0x56, "V"}, {0x57, "W"}, {0x58, "X"}, {0x59, "Y"}, {0x5A, "Z"},
    // The numeric keypad; 0x6C has no name
    {0x60, "Numpad-0"}, {0x61, "Numpad-1"}, {0x62, "Numpad-2"}, {0x63, "Numpad-3"},
    {0x64, "Numpad-4"}, {0x65, "Numpad-5"}, {0x66, "Numpad-6"}, {0x67, "Numpad-7"},
    {0x68, "Numpad-8"}, {0x69, "Numpad-9"}, {0x6A, "Numpad-*"}, {0x6B, "Numpad-+"},
    {0x6D, "Numpad--"}, {0x6E, "Numpad-."}, {0x6F, "Numpad-/"},
    // Function keys
    {0x70, "F1"}, {0x71, "F2"}, {0x72, "F3"}, {0x73, "F4"}, {0x74, "F5"}, {0x75, "F6"},
    {0x76, "F7"}, {0x77, "F8"}, {0x78, "F9"}, {0x79, "F10"}, {0x7A, "F11"}, {0x7B, "F12"},
    {0x7C, "F13"}, {0x7D, "F14"}, {0x7E, "F15"}, {0x7F, "F16"}, {0x80, "F17"},
    {0x81, "F18"}, {0x82, "F19"}, {0x83, "F20"}, {0x84, "F21"}, {0x85, "F22"},
    {0x86, "F23"}, {0x87, "F24"},
    // Punctuation and the two Enter keys
    {0xB0, "="}, {0xB1, "-"}, {0xB2, "]"}, {0xB3, "["}, {0xB4, "'"}, {0xB5, ";"},
    {0xB6, "\\"}, {0xB7, ","}, {0xB8, "/"}, {0xB9, "."}, {0xBA, "`"}, {0xBB, "Enter"},
    {0xBC, "Numpad-Enter"}, {0xBD, "Numpad-="},
};
static_assert(std::size(kKeyNameTable) == 110);

}  // namespace

// Slot 36's two flags are the host's business; what is fixed is the order of
// calls: a press or release is announced twice, a held button once per frame.
TVEK_API void TVEKCommandButtonPress(int button) {
    TVEK_MAIN_THREAD_ONLY();
    const int list[] = {button, 0};
    gHooks->buttonAction(list, 0, 0);
    gHooks->buttonAction(list, 0, 1);
    // A held 0 would end every repeated list early and hide the buttons held
    // after it; the host has been told all the same.
    if (button != 0) gButtons.push_back(button);
}

TVEK_API void TVEKCommandButtonRelease(int button) {
    TVEK_MAIN_THREAD_ONLY();
    const int list[] = {button, 0};
    gHooks->buttonAction(list, 1, 0);
    gHooks->buttonAction(list, 1, 1);
    const auto held = std::find(gButtons.begin(), gButtons.end(), button);
    if (held != gButtons.end()) gButtons.erase(held);
}

void TVEKDoRepeatedButtons() {
    if (gButtons.empty()) return;
    // A copy: acting on a button, the host may run plugin code that presses or
    // releases buttons while it still reads the list. The copy's storage is
    // kept from frame to frame; a repeat inside a repeat gets its own.
    static std::vector<int> reused;
    static int depth = 0;
    std::vector<int> own;
    std::vector<int>& list = depth == 0 ? reused : own;
    struct Nesting {
        Nesting() { ++depth; }
        ~Nesting() { --depth; }
    } nesting;
    list.assign(gButtons.begin(), gButtons.end());
    list.push_back(0);
    gHooks->buttonAction(list.data(), 0, 1);
}

TVEK_API const char* TVEKGetVirtualKeyDescription(char virtualKey) {
    TVEK_MAIN_THREAD_ONLY("Unknown");
    const auto code = static_cast<unsigned char>(virtualKey);
    for (const TVEKKeyName_t& row : kKeyNameTable)
        if (row.code == code) return row.name;
    return "Unknown";
}
