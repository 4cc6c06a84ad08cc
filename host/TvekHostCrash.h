// A fatal signal or an uncaught exception inside plugin code ends tvek-host
// with one line that names the plugin that was current, the kind of callback
// the library was making and the frame, and exit status 3.
#pragma once

namespace tvek_tool {

constexpr int kExitCrashed = 3;

// Installs the handlers; the frame is read from *frame when one fires.
void InstallCrashReport(const volatile int* frame);

}  // namespace tvek_tool
