// Loading: one plugin library opened, its entry points found, its record
// made and its start called, refused when it declines or duplicates a
// signature; the discovery of the plugins folders; and the closing of
// libraries, which waits until no plugin code is on the stack.

#include "TVEKHostTable.h"
#include "TVEKLifecycle.h"
#include "TVEKLog.h"
#include "TVEKPluginTable.h"

#include <TVEK/TVEKPlugin.h>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>

// ---- Closing libraries -----------------------------------------------------------

namespace {
std::vector<void*> gLibrariesToClose;
}  // namespace

void TVEKUnloadDLL(void* handle) { dlclose(handle); }

void TVEKUnloadDLLWhenUnused(void* handle) {
    if (gCallState.openScopes == 0) {
        TVEKUnloadDLL(handle);
        return;
    }
    gLibrariesToClose.push_back(handle);
    gCallState.librariesToClose = true;
}

void TVEKCloseDeferredLibraries() {
    // An exception on its way out may be of a type that one of them defines.
    if (std::uncaught_exceptions() > 0) return;
    gCallState.librariesToClose = false;
    std::vector<void*> closing;
    closing.swap(gLibrariesToClose);
    // While their code can still be called.
    TVEKSweepPluginsReleasedWhileRunning();
    for (void* handle : closing) TVEKUnloadDLL(handle);
}

// ---- Loading one plugin ----------------------------------------------------------

namespace {

void LogDlerror() {
    const char* text = dlerror();
    TVEKLogf("dlerror:%s\n", text ? text : "");
}

// The name a plugin goes by while it starts: its path after the last
// "plugins" folder, which is the part that tells plugins apart.
std::string ProvisionalName(const std::string& path) {
    const std::size_t at = path.rfind("plugins");
    if (at == std::string::npos) return path;
    const std::size_t from = at + 8;
    return from <= path.size() ? path.substr(from) : std::string();
}

// A start buffer holds whatever the plugin wrote up to its first zero byte,
// and never more than the buffer itself.
constexpr std::size_t kStartBufferSize = 256;
std::string StartText(const char* buffer) {
    return std::string(buffer, strnlen(buffer, kStartBufferSize));
}

}  // namespace

void* TVEKLoadDLL(const char* path) {
    // A file that is missing or unreadable is no library, and the log hears
    // nothing of it from the loader; one call is enough to tell.
    if (faccessat(AT_FDCWD, path, R_OK, AT_EACCESS) != 0) return nullptr;
    void* handle = dlopen(path, RTLD_NOW);
    if (!handle) LogDlerror();
    return handle;
}

void* TVEKFindSymbol(void* handle, const char* name, int logFailure) {
    if (!handle) return nullptr;
    dlerror();  // a stale error must not be taken for this lookup's
    void* symbol = dlsym(handle, name);
    if (!symbol && logFailure) LogDlerror();
    return symbol;
}

int LoadOnePlugin(const std::string& path, int logMissing, int isAircraftPlugin) {
    void* module = TVEKLoadDLL(path.c_str());
    if (!module) {
        if (logMissing)
            TVEKLogf("Failed: %s.  (This file is missing, not a DLL or could not be loaded due "
                     "to another missing DLL.)\n\n",
                     path.c_str());
        return -1;
    }

    auto start = reinterpret_cast<TVEKStartFunc>(TVEKFindSymbol(module, "TvekPluginStart", 1));
    auto stop = reinterpret_cast<TVEKStopFunc>(TVEKFindSymbol(module, "TvekPluginStop", 1));
    auto enable = reinterpret_cast<TVEKEnableFunc>(TVEKFindSymbol(module, "TvekPluginEnable", 1));
    auto disable =
        reinterpret_cast<TVEKDisableFunc>(TVEKFindSymbol(module, "TvekPluginDisable", 1));
    auto receive =
        reinterpret_cast<TVEKReceiveFunc>(TVEKFindSymbol(module, "TvekPluginReceiveMessage", 1));
    if (!start) {
        TVEKLogf("Failed: %s.  (This file is a loadable DLL but is missing the TvekPluginStart "
                 "callback.)\n\n",
                 path.c_str());
        TVEKUnloadDLL(module);
        return -1;
    }

    const int id = TVEKPluginCount();
    auto fresh = std::make_unique<PluginRecord>();
    fresh->module = module;
    fresh->name = ProvisionalName(path);
    fresh->path = path;
    fresh->description = path;
    fresh->stopFunc = stop;
    fresh->enableFunc = enable;
    fresh->disableFunc = disable;
    fresh->receiveFunc = receive;
    gAllPlugins.Append(std::move(fresh), false);
    if (isAircraftPlugin) gCurrentAircraftPluginIDS.push_back(id);

    char name[kStartBufferSize] = {};
    char signature[kStartBufferSize] = {};
    char description[kStartBufferSize] = {};
    int started;
    {
        StDispatchCallback scope(id, TVEK_CALL_START);
        started = start(name, signature, description);
    }
    if (!started) {
        TVEKLogf("Failed: %s. (The plugin refused to start by returning 0 from "
                 "TvekPluginStart.)\n\n",
                 path.c_str());
        TVEKRefusePlugin(id, false);
        return -1;
    }

    // Plugins that its start caused to load count too, although they stand
    // behind it in the table; its own record carries no signature yet, and
    // a record kept only while its gone plugin's code returns does not count.
    const std::string startedSignature = StartText(signature);
    if (gAllPlugins.HasSignature(startedSignature) &&
        !TVEKOnlyAGonePluginCarries(startedSignature)) {
        {
            StDispatchCallback scope(id, TVEK_CALL_NONE);
            TVEKRefusePlugin(id, true);
        }
        TVEKLogf("Warning: %s Signature: %s. (A version of this plugin is already loaded.)\n",
                 path.c_str(), startedSignature.c_str());
        return -1;
    }

    PluginRecord& record = gAllPlugins[id];
    record.name = StartText(name);
    record.path = path;
    gAllPlugins.SetSignature(id, startedSignature);
    record.description = StartText(description);
    record.stage = TVEKPluginStage::kLoaded;
    TVEKLogf("Loaded: %s (%s).\n\n", path.c_str(), startedSignature.c_str());
    return id;
}

int LoadFatPlugin(const std::string& folderName, const std::string& folderPath,
                  int isAircraftPlugin) {
    const std::string places[] = {
        folderPath + "/lin_x64/" + folderName + ".tvk",
        folderPath + "/64/lin.tvk",
        folderPath + "/lin.tvk",
    };
    for (const std::string& place : places) {
        const int id = LoadOnePlugin(place, 0, isAircraftPlugin);
        if (id != -1) return id;
    }
    return -1;
}

// ---- Discovery -------------------------------------------------------------------

namespace {

bool EndsWithIgnoringCase(const std::string& name, const std::string& suffix) {
    if (name.size() < suffix.size()) return false;
    return std::equal(suffix.begin(), suffix.end(), name.end() - suffix.size(),
                      [](unsigned char a, unsigned char b) {
                          return std::toupper(a) == std::toupper(b);
                      });
}

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// Ascending unsigned byte order: std::string compares like memcmp, and a
// name sorts before every longer name it begins.
std::vector<std::string> ListSorted(const std::string& folder, const char* pattern) {
    std::vector<std::string> names;
    TVEKFetchDirectoryContents(folder.c_str(), pattern, names);
    std::sort(names.begin(), names.end());
    return names;
}

constexpr const char* kAdminPlugin = "PluginAdmin";
constexpr const char* kNeverLoadedFolders[] = {"PluginAdmin", "TVEK.framework",
                                               "TvekWidgets.framework"};

// The folder plugins of a plugins folder, in sorted order; nothing is logged
// when there are none. Returns the ids that loaded.
std::vector<int> LoadFolderPlugins(const std::string& folder, int isAircraftPlugin) {
    std::vector<int> loaded;
    const std::vector<std::string> names = ListSorted(folder, "DIR");
    if (names.empty()) return loaded;
    TVEKLogf("Fetching plugins for %s\n\n", folder.c_str());
    for (const std::string& name : names) {
        const int id = LoadFatPlugin(name, folder + "/" + name, isAircraftPlugin);
        if (id != -1) loaded.push_back(id);
    }
    return loaded;
}

}  // namespace

void TVEKFetchDirectoryContents(const char* folder, const char* pattern,
                                std::vector<std::string>& names) {
    DIR* dir = opendir(folder);
    if (!dir) return;
    const std::string wanted = pattern;
    const std::string suffix = !wanted.empty() && wanted[0] == '*' ? wanted.substr(1) : wanted;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (wanted == "DIR") {
            // The listing says what most entries are; links (followed) and
            // file systems that do not say need a look at the entry itself.
            if (entry->d_type == DT_DIR) {
                names.push_back(name);
                continue;
            }
            if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) continue;
            const std::string full = std::string(folder) + "/" + name;
            struct stat status;
            if (stat(full.c_str(), &status) != 0) {
                // The one line that goes to standard output, not to the log.
                std::printf("name %s, errno %d\n", name.c_str(), errno);
                continue;
            }
            if (S_ISDIR(status.st_mode)) names.push_back(name);
        } else if (wanted == "*.*" || EndsWithIgnoringCase(name, suffix)) {
            names.push_back(name);
        }
    }
    closedir(dir);
}

void TVEKFindAndLoadPlugins(const char* systemPath) {
    // The host loads; whoever was current before (a plugin whose call made the
    // host reload) is current again afterwards.
    StDispatchCallback host(TVEK_PLUGIN_VELKOR, TVEK_CALL_NONE);
    TVEKAppendHostRecord();

    const std::string folder = std::string(systemPath) + "Resources/plugins";
    TVEKLogf("Fetching plugins for %s\n\n", folder.c_str());
    const std::vector<std::string> libraries = ListSorted(folder, "*.tvk");

    LoadFatPlugin(kAdminPlugin, folder + "/" + kAdminPlugin, 0);

    for (const std::string& name : libraries) {
        if (Contains(name, kAdminPlugin)) continue;
        if (TVEKHostReaches(TVEK_SLOT(showLoadingText)))
            gHooks->showLoadingText(("Loading Plugin: " + name).c_str());
        LoadOnePlugin(folder + "/" + name, 1, 0);
    }

    for (const std::string& name : ListSorted(folder, "DIR")) {
        if (std::any_of(std::begin(kNeverLoadedFolders), std::end(kNeverLoadedFolders),
                        [&](const char* part) { return Contains(name, part); }))
            continue;
        LoadFatPlugin(name, folder + "/" + name, 0);
    }
}

void TVEKFindAndLoadAcfPlugins(const char* aircraftFolder) {
    LoadFolderPlugins(std::string(aircraftFolder) + "/plugins", 1);
}

void TVEKFindAndLoadSceneryPlugins(const char* sceneryPath) {
    for (int id : LoadFolderPlugins(std::string(sceneryPath) + "plugins", 0))
        TVEKEnablePlugin(id);
}

// The folder of the user's aircraft; none when the host's path has no '/'.
std::optional<std::string> TVEKUserAircraftFolder() {
    char path[kAircraftTextRoom] = {};
    char file[kAircraftTextRoom] = {};
    gHooks->getNthAircraftModel(0, path, file);
    path[sizeof(path) - 1] = '\0';
    const std::string aircraft = path;
    const std::size_t slash = aircraft.rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    return aircraft.substr(0, slash);
}
