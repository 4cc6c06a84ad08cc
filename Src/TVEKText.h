// Texts handed to plugins: truncating copies into their buffers and the
// path forms of plugins that do or do not use native paths.
#pragma once

#include <string>

// The separator of plugins that have not enabled native paths.
extern char gDirSeparator[2];

// Copies text into a buffer of size bytes: at most size - 1 of them and a
// NUL; a null text copies as an empty one.
void strcpytrunc(char* destination, const char* text, int size);
// From the path form of plugins without native paths to the host's, and back.
void TVEKOldToUTF8(std::string& text);
void TVEKUTF8ToOld(std::string& text);
