// tvek-host's script: one step a line, read into steps that the run carries
// out at their frames. The --input forms of older command lines are read by
// the same parser.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tvek_tool {

// One step, as read: the verb, its words (quotes removed), where it came from.
struct Step {
    int frame = 1;
    std::string verb;                // click, key, command, menu, set, expect, ...
    std::vector<std::string> words;  // what follows the verb
    std::string rest;                // the text after the verb, as written
    std::string where;               // "FILE:LINE"
    std::string text;                // the line as written, without "at FRAME"
    // Filled in by the parser for the steps that need it.
    int x = 0, y = 0, clicks = 1, button = 0;
    char key = 0, virtualKey = 0;
    int flags = 0;
};

struct ScriptError {
    std::string where;     // "FILE:LINE"
    std::string expected;  // what the parser wanted there
};

// Reads a whole script; the first error stops it.
std::optional<ScriptError> ReadScript(const std::string& text, const std::string& file,
                                      std::vector<Step>& steps);
// The older form: events separated by ';', each FRAME:EVENT with X,Y
// coordinates; `where` names the option.
std::optional<ScriptError> ReadInputOption(const std::string& text, const std::string& where,
                                           std::vector<Step>& steps);

// A whole number from low to high, and nothing else.
std::optional<int> ReadNumber(const std::string& text, int low, int high);

// What the usage text shows of the script language.
extern const char kScriptHelp[];

}  // namespace tvek_tool
