// Features, error reporting and the log: the per-plugin feature switches,
// misuse reports to a plugin's error callback, warnings and lines in the
// host's log, and the host's assertion handler.

#include "TVEKHostTable.h"
#include "TVEKLog.h"
#include "TVEKPluginTable.h"

#include <TVEK/TVEKPlugin.h>
#include <TVEK/TVEKUtilities.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

// ---- Features ------------------------------------------------------------------------

namespace {

constexpr const char* kFeatureNames[kFeatureCount] = {
    "TVEK_WANTS_REFLECTIONS",
    "TVEK_USE_NATIVE_PATHS",
    "TVEK_USE_NATIVE_WIDGET_WINDOWS",
};

int FindFeature(const char* name) {
    if (!name) return -1;
    for (int feature = 0; feature < kFeatureCount; ++feature)
        if (std::strcmp(name, kFeatureNames[feature]) == 0) return feature;
    return -1;
}

constexpr const char* kIllegalFeature = "Illegal feature name passed to TVEKEnableFeature";

}  // namespace

TVEK_API int TVEKHasFeature(const char* feature) { return FindFeature(feature) >= 0 ? 1 : 0; }

TVEK_API int TVEKIsFeatureEnabled(const char* feature) {
    const int number = FindFeature(feature);
    if (number < 0) {
        TVEKSendError(kIllegalFeature);
        return 0;
    }
    return TVEKHasFeatureInternal(gDispatchedPlugin, number);
}

TVEK_API void TVEKEnableFeature(const char* feature, int enable) {
    const int number = FindFeature(feature);
    if (number < 0) {
        TVEKSendError(kIllegalFeature);
        return;
    }
    if (TVEKIsValidPlugin(gDispatchedPlugin)) gAllPlugins[gDispatchedPlugin].features[number] = enable;
}

TVEK_API void TVEKEnumerateFeatures(TVEKFeatureEnumerator_f enumerator, void* refcon) {
    if (!enumerator) return;
    for (const char* name : kFeatureNames) enumerator(name, refcon);
}

int TVEKHasFeatureInternal(int plugin, int feature) {
    if (!TVEKIsValidPlugin(plugin) || feature < 0 || feature >= kFeatureCount) return 0;
    return gAllPlugins[plugin].features[feature];
}

int TVEKNeedPathConvert() {
    return TVEKHasFeatureInternal(gDispatchedPlugin, kFeatureUseNativePaths) ? 0 : 1;
}

// ---- Error reporting -------------------------------------------------------------------

TVEK_API void TVEKSetErrorCallback(TVEKError_f callback) {
    if (TVEKIsValidPlugin(gDispatchedPlugin)) gAllPlugins[gDispatchedPlugin].errorFunc = callback;
}

void TVEKSendError(const char* message) {
    if (TVEKHasError()) gAllPlugins[gDispatchedPlugin].errorFunc(message);
}

int TVEKHasError() {
    return TVEKIsValidPlugin(gDispatchedPlugin) && gAllPlugins[gDispatchedPlugin].errorFunc ? 1
                                                                                            : 0;
}

void TVEKLogPluginWarning(const char* message) {
    const char* name =
        TVEKIsValidPlugin(gDispatchedPlugin) ? gAllPlugins[gDispatchedPlugin].name.c_str() : "unknown";
    TVEKLogf("[%s]: %s\n", name, message ? message : "");
}

// ---- The log ----------------------------------------------------------------------------

void TVEKLogf(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (length < 0) {
        va_end(again);
        return;
    }
    if (static_cast<std::size_t>(length) < sizeof line) {
        va_end(again);
        TVEKDebugString(line);
        return;
    }
    // Paths may be long; such lines are rare enough to allocate.
    std::string longer(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(longer.data(), longer.size(), format, again);
    va_end(again);
    TVEKDebugString(longer.c_str());
}

// ---- Consistency checks ----------------------------------------------------------------

bool TVEKHasAssertHandler() { return gHooks && gHooks->assertionHandler; }

void TVEKFailAssertion(const char* condition, const char* file, int line) {
    if (TVEKHasAssertHandler()) gHooks->assertionHandler(condition, file, line);
}
