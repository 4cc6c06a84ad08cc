// Log, folders and paths, folder listing, versions and data files, and the
// text helpers the other families use when they hand texts to plugins.
// The log, language and symbol lookup are pass-throughs (TVEKPassThrough.S).
#include "TVEKPrivate.h"

#include <cstring>

char gDirSeparator[2] = "/";

namespace {

// The separator of plugins that use native paths.
const char kNativeSeparator[] = "/";

constexpr int kPathBufferSize = TVEK_PATH_BUFFER_SIZE;
// The host is asked to write at most 512 bytes, but it gets a buffer of the
// system's path size: a host text longer than the plugin's buffer is cut on
// the way instead of running over the plugin's memory.
constexpr int kHostPathRoom = 4096;

bool IsDataFileType(int fileType) { return fileType == 1 || fileType == 2; }

void DeliverHostPath(void (*slot)(char*), char* outPath) {
    if (!outPath) return;
    char hostText[kHostPathRoom] = {};
    slot(hostText);
    hostText[kHostPathRoom - 1] = '\0';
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

TVEK_API void TVEKGetSystemPath(char* outPath) { DeliverHostPath(gHooks->getSystemPath, outPath); }

TVEK_API void TVEKGetPrefsPath(char* outPath) { DeliverHostPath(gHooks->getPrefsPath, outPath); }

TVEK_API const char* TVEKGetDirectorySeparator(void) {
    return TVEKNeedPathConvert() ? gDirSeparator : kNativeSeparator;
}

TVEK_API char* TVEKExtractFileAndPath(char* fullPath) {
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

TVEK_API int TVEKInitialized(void) { return gHooks != nullptr ? 1 : 0; }

TVEK_API void TVEKGetVersions(int* hostVersion, int* libraryVersion, int* hostID) {
    int hostVersionValue = 0;
    int hostIDValue = 0;
    gHooks->getVersions(&hostVersionValue, &hostIDValue);
    if (hostID) *hostID = hostIDValue;
    if (hostVersion) *hostVersion = hostVersionValue;
    if (libraryVersion) *libraryVersion = TVEK_INTERFACE_VERSION;
}

// ---- Data files ------------------------------------------------------------

TVEK_API int TVEKLoadDataFile(int fileType, const char* path) {
    // A null path would reach the host as a text: refused like the save's.
    if (!path) {
        TVEKSendError("Null file path passed to TVEKLoadDataFile.");
        return 0;
    }
    if (!IsDataFileType(fileType)) {
        TVEKSendError("Illegal file type passed to TVEKLoadDataFile.");
        return 0;
    }
    return gHooks->loadDataFile(fileType, path);
}

TVEK_API int TVEKSaveDataFile(int fileType, const char* path) {
    if (!path) {
        TVEKSendError("Null file path passed to TVEKSaveDataFile.");
        return 0;
    }
    if (!IsDataFileType(fileType)) {
        TVEKSendError("Illegal file type passed to TVEKSaveDataFile.");
        return 0;
    }
    return gHooks->saveDataFile(fileType, path);
}
