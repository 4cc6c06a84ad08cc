#include "TestSupport.h"

#include <TVEK/TVEKPlugin.h>

#include "fixtures/FixtureProtocol.h"

#include <dlfcn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace tvek_test {

// Error output is joined to standard output by a redirection added at the end, so in a command
// line of several commands it applies to the last one only. The pipe is read to its end before
// pclose waits for the program. The status is -1 when the shell did not exit normally, for example
// after a signal.
ProgramRun RunProgram(const std::string& commandLine) {
    ProgramRun run;
    FILE* pipe = popen((commandLine + " 2>&1").c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, n);
    const int wait = pclose(pipe);
    run.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
    return run;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string FixturePath(const std::string& name) {
    return std::string(TVEK_FIXTURE_DIR) + "/" + name + ".tvk";
}

TempSim::TempSim() {
    std::string pattern = (fs::temp_directory_path() / "tvek-sim-XXXXXX").string();
    // mkdtemp writes the final name over the X characters, so it needs the string's own writable
    // buffer.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    // The closing slash lets the other methods append a relative path directly.
    root_ = pattern + "/";
    MakeDir("Resources/plugins");
}

TempSim::~TempSim() {
    std::error_code ignored;
    // With an error code the call reports a failure instead of throwing, which a destructor must
    // not do.
    fs::remove_all(root_, ignored);
}

void TempSim::MakeDir(const std::string& relative) const {
    fs::create_directories(root_ + relative);
}

void TempSim::AddFixture(const std::string& name, const std::string& relative) const {
    fs::path target = root_ + relative;
    fs::create_directories(target.parent_path());
    // A fixture already at the target is replaced, so one path can hold different plugins in turn.
    fs::copy_file(FixturePath(name), target, fs::copy_options::overwrite_existing);
}

void TempSim::WriteFile(const std::string& relative, const std::string& contents) const {
    fs::path target = root_ + relative;
    fs::create_directories(target.parent_path());
    // The temporary stream is closed at the end of this statement, so the file is complete when
    // the method returns. Binary mode keeps the contents byte for byte.
    std::ofstream(target, std::ios::binary) << contents;
}

void TempSim::AddSymlink(const std::string& relative, const std::string& target) const {
    fs::path link = root_ + relative;
    fs::create_directories(link.parent_path());
    // The target is stored as given and need not exist; a relative one is resolved from the folder
    // of the link. An existing entry at the link's path makes this throw.
    fs::create_symlink(target, link);
}

void TempSim::Remove(const std::string& relative) const {
    // Takes files and whole folders alike. A symlink is removed without touching its target, and a
    // missing path is no error.
    fs::remove_all(root_ + relative);
}

namespace {
// The consistency checks that failed, as "condition (file:line)". A record of
// its own rather than the host's call record, which tests may clear; each
// guard looks at what came after its Install.
std::vector<std::string> gFailedChecks;
// The handler the host had before Install, called after each recorded check.
decltype(TVEKHostHooks::assertionHandler) gHostAssertionHandler = nullptr;

// Null texts are replaced because a std::string must not be built from a null pointer. The check
// is then passed on, so the host still sees it.
void RecordFailedCheck(const char* condition, const char* file, int line) {
    gFailedChecks.push_back(std::string(condition ? condition : "(null)") + " (" +
                            (file ? file : "(null)") + ":" + std::to_string(line) + ")");
    if (gHostAssertionHandler) gHostAssertionHandler(condition, file, line);
}
}  // namespace

// The old handler is saved before it is replaced. Install once per host: a second time it would
// save RecordFailedCheck itself, which would then call itself without end.
void FailedChecksGuard::Install(tvek_host::StandInHost& host) {
    mark_ = gFailedChecks.size();
    gHostAssertionHandler = host.Hooks().assertionHandler;
    host.Hooks().assertionHandler = RecordFailedCheck;
}

// Only entries from the mark on belong to this guard. With 2 checks recorded before Install and 3
// at the end, just the third is reported.
FailedChecksGuard::~FailedChecksGuard() {
    if (!expectNone) return;
    const std::vector<std::string> failed(gFailedChecks.begin() + static_cast<std::ptrdiff_t>(mark_),
                                          gFailedChecks.end());
    EXPECT_EQ(failed, std::vector<std::string>{}) << "a consistency check failed";
}

// The mark is a length of the log taken earlier; one beyond the present length makes substr throw.
std::vector<std::string> SimHost::FixtureLinesSince(size_t mark) const {
    return LinesStartingWith(host.Log().substr(mark), "fx ");
}

// Runs before the host is initialized, so an override decides which plugin files are in place at
// startup.
void LibraryTest::Install() {
    env_.AddPlugin("plain", "a.tvk");
    env_.AddPlugin("plain", "b.tvk");
}

void LibraryTest::SetUp() {
    Install();
    // A failed assertion leaves only this function, which is why derived fixtures wrap their call
    // to it in ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(env_.host.Initialize(), TVEK_INITIALIZED);
}

void LibraryTest::TearDown() {
    // The flag has to be passed on before the reset, because the guard reads it in its destructor.
    owned_->checks.expectNone = expectNoFailedChecks_;
    owned_.reset();  // shuts the library down unless the test did
}

void NoPluginsTest::SetUp() {
    ASSERT_NO_FATAL_FAILURE(LibraryTest::SetUp());
    env_.host.ClearCalls();
}

void ErrorCallbackTest::Install() {
    env_.AddPlugin("plain", "a.tvk");
    env_.AddPlugin("errcb", "b.tvk");
}

void ErrorCallbackTest::SetUp() {
    ASSERT_NO_FATAL_FAILURE(LibraryTest::SetUp());
    env_.host.ClearCalls();
    // Taken after startup, so Errors leaves out what was logged while the plugins were loading.
    mark_ = env_.host.Log().size();
}

// b.tvk is the fixture with the error callback, and each error is found as a line that begins with
// its name.
std::vector<std::string> ErrorCallbackTest::Errors() const {
    return LinesStartingWith(env_.host.Log().substr(mark_), "fx b.tvk: error");
}

namespace logtext {
std::string Fetching(const std::string& folder) { return "Fetching plugins for " + folder + "\n\n"; }
std::string Loaded(const std::string& path, const std::string& signature) {
    return "Loaded: " + path + " (" + signature + ").\n\n";
}
// Two spaces follow the full stop here and in FailedNoStart, but only one in FailedRefused; the
// texts are compared as whole strings, so this matters.
std::string FailedMissing(const std::string& path) {
    return "Failed: " + path +
           ".  (This file is missing, not a DLL or could not be loaded due to another missing "
           "DLL.)\n\n";
}
std::string FailedNoStart(const std::string& path) {
    return "Failed: " + path +
           ".  (This file is a loadable DLL but is missing the TvekPluginStart callback.)\n\n";
}
std::string FailedRefused(const std::string& path) {
    return "Failed: " + path +
           ". (The plugin refused to start by returning 0 from TvekPluginStart.)\n\n";
}
// Ends in a single line break, where the loaded and failed texts end in two.
std::string Duplicate(const std::string& path, const std::string& signature) {
    return "Warning: " + path + " Signature: " + signature +
           ". (A version of this plugin is already loaded.)\n";
}
std::string DlError(const std::string& text) { return "dlerror:" + text + "\n"; }
}  // namespace logtext

namespace {
// The message carries a plain function pointer, which cannot hold captures, so the std::function
// travels beside it as ctx.
void RunTrampoline(void* ctx) {
    (*static_cast<const std::function<void()>*>(ctx))();
}
}  // namespace

// Both the message and the code are passed by address and the results are read right after
// sending, so the plugin must have finished with them by the time the send returns.
RunResult RunAs(int plugin, const std::function<void()>& code) {
    FxRun run{};
    run.fn = RunTrampoline;
    run.ctx = const_cast<std::function<void()>*>(&code);
    // If no plugin takes the message, ran stays false and both ids stay at -99.
    run.sender = -99;
    run.self = -99;
    TVEKSendMessageToPlugin(plugin, FX_MSG_RUN, &run);
    RunResult result;
    result.ran = run.ran != 0;
    result.sender = run.sender;
    result.self = run.self;
    return result;
}

PluginInfo InfoOf(int plugin) {
    // The buffers start empty, so a text the library does not fill in comes back as an empty
    // string.
    char name[256] = "", path[256] = "", signature[256] = "", description[256] = "";
    TVEKGetPluginInfo(plugin, name, path, signature, description);
    return {name, path, signature, description};
}

// Empty lines are kept, but a closing line break adds none: "a\n\nb\n" gives "a", "" and "b". Text
// after the last line break counts as a line too.
std::vector<std::string> Lines(const std::string& log) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(log.substr(start));
            break;
        }
        lines.push_back(log.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// A line shorter than the prefix does not match, and an empty prefix matches each line.
std::vector<std::string> LinesStartingWith(const std::string& log, const std::string& prefix) {
    std::vector<std::string> result;
    for (const std::string& line : Lines(log))
        if (line.compare(0, prefix.size(), prefix) == 0) result.push_back(line);
    return result;
}

std::string DlErrorOfMissingSymbol(const std::string& path, const char* symbol) {
    void* handle = dlopen(path.c_str(), RTLD_NOW);
    if (!handle) throw std::runtime_error("cannot open " + path);
    // Clears any older error, so that the text read below belongs to the lookup of the symbol. If
    // the symbol exists, the result is empty.
    dlerror();
    std::string text;
    if (!dlsym(handle, symbol)) {
        const char* error = dlerror();
        if (error) text = error;
    }
    // The message was copied into a string first, since a later loader call may overwrite it.
    dlclose(handle);
    return text;
}

// Gives the loader's own words for a file that cannot be opened, so tests need not spell out a
// text that differs between systems. A file that does open is closed again and gives an empty
// string.
std::string DlErrorOfOpen(const std::string& path) {
    dlerror();
    void* handle = dlopen(path.c_str(), RTLD_NOW);
    if (handle) {
        dlclose(handle);
        return {};
    }
    const char* error = dlerror();
    return error ? error : "";
}

}  // namespace tvek_test
