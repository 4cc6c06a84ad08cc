// Features, error reporting and the log: the per-plugin feature switches,
// misuse reports to a plugin's error callback, warnings and lines in the
// host's log, and the host's assertion handler.

#include "TVEKDiagnosticsHooks.h"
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

// The position of a name here is its feature number: FindFeature returns it and the switches in
// gAllPlugins are indexed by it. The order must therefore match the kFeature constants, such as
// the one TVEKNeedPathConvert passes, and every entry must be filled, since FindFeature hands each
// to strcmp.
constexpr const char* kFeatureNames[kFeatureCount] = {
    "TVEK_WANTS_REFLECTIONS",
    "TVEK_USE_NATIVE_PATHS",
    "TVEK_USE_NATIVE_WIDGET_WINDOWS",
};

// Names match exactly, case included. Null and unknown names both give -1, so callers test for a
// negative number before using it as an index.
int FindFeature(const char* name) {
    if (!name) return -1;
    for (int feature = 0; feature < kFeatureCount; ++feature)
        if (std::strcmp(name, kFeatureNames[feature]) == 0) return feature;
    return -1;
}

constexpr const char* kIllegalFeature = "Illegal feature name passed to TVEKEnableFeature";

}  // namespace

// Asking about an unknown name is legitimate here and just answers 0, while TVEKIsFeatureEnabled
// and TVEKEnableFeature report it as an error.
TVEK_API int TVEKHasFeature(const char* feature) {
    TVEK_MAIN_THREAD_ONLY(0);
    return FindFeature(feature) >= 0 ? 1 : 0;
}

TVEK_API int TVEKIsFeatureEnabled(const char* feature) {
    TVEK_MAIN_THREAD_ONLY(0);
    const int number = FindFeature(feature);
    if (number < 0) {
        TVEKSendError(kIllegalFeature);
        return 0;
    }
    return TVEKHasFeatureInternal(gDispatchedPlugin, number);
}

TVEK_API void TVEKEnableFeature(const char* feature, int enable) {
    TVEK_MAIN_THREAD_ONLY();
    const int number = FindFeature(feature);
    if (number < 0) {
        TVEKSendError(kIllegalFeature);
        return;
    }
    if (TVEKIsValidPlugin(gDispatchedPlugin)) gAllPlugins[gDispatchedPlugin].features[number] = enable;
}

TVEK_API void TVEKEnumerateFeatures(TVEKFeatureEnumerator_f enumerator, void* refcon) {
    TVEK_MAIN_THREAD_ONLY();
    if (!enumerator) return;
    // Stays in scope for the whole loop, so every call of the enumerator runs under it.
    StDispatchCallback call(gDispatchedPlugin, TVEK_CALL_FEATURES);
    for (const char* name : kFeatureNames) enumerator(name, refcon);
}

// Both indexes are checked before the table is read; a bad one reads as a feature that is off.
int TVEKHasFeatureInternal(int plugin, int feature) {
    if (!TVEKIsValidPlugin(plugin) || feature < 0 || feature >= kFeatureCount) return 0;
    return gAllPlugins[plugin].features[feature];
}

// With no valid plugin dispatched the feature reads as off, so the answer is 1: convert.
int TVEKNeedPathConvert() {
    return TVEKHasFeatureInternal(gDispatchedPlugin, kFeatureUseNativePaths) ? 0 : 1;
}

// ---- Error reporting -------------------------------------------------------------------

TVEK_API void TVEKSetErrorCallback(TVEKError_f callback) {
    TVEK_MAIN_THREAD_ONLY();
    if (TVEKIsValidPlugin(gDispatchedPlugin)) gAllPlugins[gDispatchedPlugin].errorFunc = callback;
}

namespace {
TVEKErrorFunc CurrentErrorCallback() {
    return TVEKIsValidPlugin(gDispatchedPlugin) ? gAllPlugins[gDispatchedPlugin].errorFunc
                                                : nullptr;
}
}  // namespace

// Listening tools are told first, whether or not the plugin has set a callback.
void TVEKSendError(const char* message) {
    if (gDiagnosticsListening) TVEKReportToTools(TVEK_REPORT_ERROR, message);
    // The pointer is fetched once, so a callback that calls TVEKSetErrorCallback changes only
    // later reports.
    if (TVEKErrorFunc callback = CurrentErrorCallback()) {
        StDispatchCallback call(gDispatchedPlugin, TVEK_CALL_ERROR);
        callback(message);
    }
}

// A host tool that listens hears of every report, so the checks made only
// for a report are made for every plugin then.
int TVEKHasError() { return gDiagnosticsListening || CurrentErrorCallback() ? 1 : 0; }

void TVEKLogPluginWarning(const char* message) {
    const char* name =
        TVEKIsValidPlugin(gDispatchedPlugin) ? gAllPlugins[gDispatchedPlugin].name.c_str() : "unknown";
    TVEKLogf("[%s]: %s\n", name, message ? message : "");
    if (gDiagnosticsListening) TVEKReportToTools(TVEK_REPORT_WARNING, message ? message : "");
}

// ---- The log ----------------------------------------------------------------------------

void TVEKLogf(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf uses up args, so a second pass needs its own copy, taken beforehand.
    // Each way out must end that copy too.
    va_copy(again, args);
    const int length = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (length < 0) {
        va_end(again);
        return;
    }
    // The length leaves out the terminating null: 1023 characters just fit in line, while 1024
    // would be cut short and take the second pass.
    if (static_cast<std::size_t>(length) < sizeof line) {
        va_end(again);
        TVEKDebugString(line);
        return;
    }
    // Paths may be long; such lines are rare enough to allocate.
    std::string longer(static_cast<std::size_t>(length) + 1, '\0');
    // The string has length + 1 characters, which leaves room for the null that vsnprintf writes.
    std::vsnprintf(longer.data(), longer.size(), format, again);
    va_end(again);
    TVEKDebugString(longer.c_str());
}

// ---- Consistency checks ----------------------------------------------------------------

bool gHostHasAssertHandler = false;

// Returns to the caller when the host has no handler, so code after a failed check may still run.
void TVEKFailAssertion(const char* condition, const char* file, int line) {
    if (TVEKHasAssertHandler()) gHooks->assertionHandler(condition, file, line);
}
