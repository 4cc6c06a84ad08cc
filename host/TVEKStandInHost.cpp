// The stand-in itself: the table, the answers it was told to give, the
// record of calls, and driving the library. Each family's slots are in
// TVEKStandIn<Family>.cpp.
#include "TVEKStandInSlots.h"

#include <TVEK/TVEKDataAccess.h>

#include <stdexcept>

namespace tvek_host {

namespace {

// The hooks are plain C functions that get no host argument, so this pointer is how they find
// their host. The constructor sets it and the destructor clears it; while it is null the slots
// return zero, null or nothing.
StandInHost* gCurrent = nullptr;

// Fake handles lie in a range that nothing maps: a library that dereferences
// one crashes at once instead of reading something plausible.
constexpr std::uintptr_t kFakeHandleBase = 0x7e570000;
constexpr std::uintptr_t kFakeHandleStep = 0x10;

}  // namespace

StandInHost::StandInHost() {
    if (gCurrent) throw std::logic_error("another StandInHost is alive");
    hooks_.version = 4;
    hooks_.size = TVEK_HOST_HOOKS_SIZE;
    // Graphics first: it fills every slot with a pass-through stand-in.
    for (auto fill : {&FillGraphicsSlots, &FillPluginSlots, &FillProcessingSlots,
                      &FillCommandSlots, &FillWindowSlots, &FillKeySlots, &FillMenuSlots,
                      &FillMapSlots, &FillScenerySlots, &FillInstanceSlots, &FillPlaneSlots,
                      &FillCameraSlots})
        fill(hooks_);
    gCurrent = this;
}

StandInHost::~StandInHost() {
    if (initialized_) Shutdown();
    // Every load the library asked for ends, so that its record is freed; no
    // test is watching any more.
    observer_ = nullptr;
    commandObserver_ = nullptr;
    if (libraryStarted_) CompleteAsyncLoads();
    for (void* dataRef : hostDataRefs_) TVEKUnregisterDataAccessor(dataRef);
    for (void* dataRef : simulatorDataRefs_) TVEKUnregisterDataAccessor(dataRef);
    gCurrent = nullptr;
}

StandInHost* StandInHost::Current() { return gCurrent; }

void StandInHost::SetSystemPath(std::string path) { systemPath_ = std::move(path); }
void StandInHost::SetPrefsPath(std::string path) { prefsPath_ = std::move(path); }

void StandInHost::SetVersions(int hostVersion, int hostID) {
    hostVersion_ = hostVersion;
    hostID_ = hostID;
}

void StandInHost::SetUserAircraft(std::string path, std::string fileName) {
    aircraftPath_ = std::move(path);
    aircraftFile_ = std::move(fileName);
}

void StandInHost::SetElapsedTime(float seconds) { elapsed_ = seconds; }

// A result stays in force for later calls to the slot until it is replaced. ClearCalls does not
// remove it.
void StandInHost::SetResult(int slot, std::intptr_t value) { results_[slot] = value; }
void StandInHost::SetFloatResult(int slot, float value) { floatResults_[slot] = value; }

// Returns false and leaves value untouched if nothing was set. PassThrough relies on that to keep
// its zeros, while other callers must test the result before they read value.
bool StandInHost::ResultFor(int slot, std::intptr_t& value) const {
    auto found = results_.find(slot);
    if (found == results_.end()) return false;
    value = found->second;
    return true;
}

bool StandInHost::FloatResultFor(int slot, float& value) const {
    auto found = floatResults_.find(slot);
    if (found == floatResults_.end()) return false;
    value = found->second;
    return true;
}

// The counter only goes up, so the handle of something destroyed is not given out again. Handle
// number 3 is 0x7e570000 + 3 * 0x10 = 0x7e570030. Menus, instances, commands and loaded objects
// all draw on this counter.
void* StandInHost::NewHandle() {
    ++lastHandle_;
    return reinterpret_cast<void*>(kFakeHandleBase + kFakeHandleStep * lastHandle_);
}

// Returns copies in the order the calls were made, so the result stays usable after ClearCalls.
std::vector<SlotCall> StandInHost::CallsTo(int slot) const {
    std::vector<SlotCall> found;
    for (const SlotCall& call : calls_)
        if (call.slot == slot) found.push_back(call);
    return found;
}

void StandInHost::ClearCalls() { calls_.clear(); }

int StandInHost::Initialize() {
    // Both flags are set before the call and whatever it returns, so the destructor also shuts
    // down and finishes the loads after a start that failed.
    initialized_ = true;
    libraryStarted_ = true;
    return TVEKInitializePlugins(systemPath_.c_str(), &hooks_, this);
}

void StandInHost::Shutdown() {
    // Cleared first, so that the destructor does not shut the library down a second time.
    // libraryStarted_ stays set, because waiting loads still have to be finished.
    initialized_ = false;
    TVEKShutdownPlugins();
}

void StandInHost::Record(int slot, std::string args) {
    SlotCall call{slot, std::move(args)};
    // The list gets its own copy. The observer is handed the local one, which stays valid even if
    // the observer clears the list or causes further calls that make it grow.
    calls_.push_back(call);
    if (observer_) {
        // A copy: the observer may replace itself.
        auto observer = observer_;
        observer(call);
    }
}

void StandInHost::AppendLog(const char* text) {
    if (text) {
        log_ += text;
        // Flushed after each text, so that what was logged is already out if the process crashes
        // right afterwards.
        if (echo_) {
            std::fputs(text, echo_);
            std::fflush(echo_);
        }
    }
    // A null text adds nothing to the log, but the call is still recorded, as (null).
    Record(TVEK_STANDIN_SLOT(debugString), FormatArg(text));
}

// ---- Formatting ------------------------------------------------------------------

std::string FormatArg(int value) { return std::to_string(value); }

std::string FormatArg(float value) {
    char text[32];
    // This form keeps six significant digits and drops trailing zeros: 2.0 becomes 2 and 1234567
    // becomes 1.23457e+06. Values that differ only beyond that look the same in the records.
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

std::string FormatArg(const char* text) {
    // Written without quotes, so that a null pointer can be told from an empty text and from the
    // text (null). Quotes inside a text are not escaped.
    if (!text) return "(null)";
    return std::string("\"") + text + "\"";
}

std::string FormatArg(const void* pointer) {
    // Null is spelled out because what %p prints for it differs between C libraries.
    if (!pointer) return "null";
    char text[32];
    std::snprintf(text, sizeof text, "%p", pointer);
    return text;
}

}  // namespace tvek_host
