/*
 * Turns script text into a list of steps, each checked as it is read, so that a step in the list
 * has the words its verb needs. ReadScript and ReadInputOption both feed single lines to ReadLine,
 * which splits off "at FRAME", builds a Step, finds the verb in kVerbs and lets that verb's check
 * fill in coordinates, button or key. The frame is passed by reference, which is how a step in a
 * script inherits the frame of the one before. A ScriptError ends the reading; steps read before
 * it stay in the caller's list.
 */
#include "TvekHostScript.h"

#include <TVEK/TVEKDisplay.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <sstream>

namespace tvek_tool {

// The extern declaration in the header gives this array external linkage; a const at namespace
// scope would otherwise be private to this file.
const char kScriptHelp[] =
    "script: one step a line; '#' starts a comment; \"at FRAME\" before a step (or alone\n"
    "on a line, for the steps below it) runs it in that frame, else in the frame of the\n"
    "step before (1 at first). Steps:\n"
    "  click|down|up X Y [right]   move X Y   drag X Y   wheel X Y [CLICKS]\n"
    "  key [ctrl+][shift+][alt+]KEY   KEY: a character, or Enter Return Escape Tab\n"
    "      Backspace Space Left Right Up Down Home End PageUp PageDown Insert Delete F1-F12\n"
    "  command NAME once|begin|end   menu PATH (item texts: Plugins/My plugin/Say hello)\n"
    "  set DATAREF VALUE   expect DATAREF ==|!=|<|<=|>|>= VALUE   (DATAREF[i] for arrays,\n"
    "      \"text\" for bytes)\n"
    "  aircraft load PATH | aircraft unload   scenery load PACKAGE (paths in the folder)\n"
    "  disable|enable PLUGIN   reload [PLUGIN]   (PLUGIN: signature, name or file)\n"
    "  quit\n";

namespace {

struct NamedKey {
    const char* name;
    int virtualKey;
    char key;  // the character the key types, 0 for none
};
// Names are matched without regard to case. Keys with 0 type no character and carry only a virtual
// key.
constexpr NamedKey kNamedKeys[] = {
    {"Enter", TVEK_VK_ENTER, '\r'},     {"Return", TVEK_VK_RETURN, '\r'},
    {"Escape", TVEK_VK_ESCAPE, 0x1B},   {"Tab", TVEK_VK_TAB, '\t'},
    {"Backspace", TVEK_VK_BACK, 0x08},  {"Space", TVEK_VK_SPACE, ' '},
    {"Left", TVEK_VK_LEFT, 0},          {"Right", TVEK_VK_RIGHT, 0},
    {"Up", TVEK_VK_UP, 0},              {"Down", TVEK_VK_DOWN, 0},
    {"Home", TVEK_VK_HOME, 0},          {"End", TVEK_VK_END, 0},
    {"PageUp", TVEK_VK_PRIOR, 0},       {"PageDown", TVEK_VK_NEXT, 0},
    {"Insert", TVEK_VK_INSERT, 0},      {"Delete", TVEK_VK_DELETE, 0x7F},
};
constexpr int kFunctionKeys = 12;

constexpr std::pair<const char*, int> kModifiers[] = {{"ctrl+", TVEK_KEY_CONTROL_FLAG},
                                                      {"shift+", TVEK_KEY_SHIFT_FLAG},
                                                      {"alt+", TVEK_KEY_OPTION_FLAG}};

bool SameText(const std::string& a, const char* b) {
    // The lengths are compared first, so std::equal cannot run past the end of b.
    return a.size() == std::strlen(b) &&
           std::equal(a.begin(), a.end(), b, [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The whole text must be the number: "12x" fails, and so does a leading '+' or blank, which
// from_chars does not accept. "12x" still leaves 12 in value, so callers may use value only after
// true.
bool ReadInt(const std::string& text, int& value) {
    const char* end = text.data() + text.size();
    auto [at, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && at == end;
}

// "[ctrl+][shift+][alt+]KEY": the character, its virtual key and the flags of a press.
bool ReadKey(std::string text, Step& step) {
    step.flags = TVEK_KEY_DOWN_FLAG;
    // Passes repeat until one strips nothing, so the modifiers may come in any order:
    // "shift+ctrl+a" loses shift+ in the first pass and ctrl+ in the second. At least one
    // character must remain after a modifier, and "ctrl++" is the '+' key with control.
    for (bool found = true; found;) {
        found = false;
        for (const auto& [name, flag] : kModifiers)
            if (text.size() > std::strlen(name) && SameText(text.substr(0, std::strlen(name)), name)) {
                step.flags |= flag;
                text.erase(0, std::strlen(name));
                found = true;
            }
    }
    if (text.size() == 1) {
        const unsigned char c = static_cast<unsigned char>(text[0]);
        if (!std::isgraph(c)) return false;
        const bool shift = step.flags & TVEK_KEY_SHIFT_FLAG;
        // Shift only turns letters into capitals: shift+a types 'A', but shift+1 types '1'. The
        // virtual key of a letter is its capital with or without shift.
        step.key = static_cast<char>(shift ? std::toupper(c) : c);
        step.virtualKey = static_cast<char>(std::isalnum(c) ? std::toupper(c) : c);
        return true;
    }
    for (const NamedKey& named : kNamedKeys)
        if (SameText(text, named.name)) {
            step.key = named.key;
            step.virtualKey = static_cast<char>(named.virtualKey);
            return true;
        }
    int number = 0;
    if ((text[0] == 'F' || text[0] == 'f') && ReadInt(text.substr(1), number) && number >= 1 &&
        number <= kFunctionKeys) {
        step.key = 0;
        // Counts on the function keys having consecutive codes: F5 is TVEK_VK_F1 + 4.
        step.virtualKey = static_cast<char>(TVEK_VK_F1 + number - 1);
        return true;
    }
    return false;
}

// Words split at blanks; a word in double quotes may hold blanks.
bool SplitWords(const std::string& text, std::vector<std::string>& words) {
    size_t at = 0;
    while (true) {
        at = text.find_first_not_of(" \t", at);
        if (at == std::string::npos) return true;
        // A quote opens a quoted word only where a word starts. A pair with nothing inside gives
        // an empty word, so set DATAREF "" still has its two words.
        if (text[at] == '"') {
            const size_t close = text.find('"', at + 1);
            if (close == std::string::npos) return false;
            words.push_back(text.substr(at + 1, close - at - 1));
            at = close + 1;
        } else {
            const size_t end = text.find_first_of(" \t", at);
            words.push_back(text.substr(at, end - at));
            if (end == std::string::npos) return true;
            at = end;
        }
    }
}

std::string Trimmed(const std::string& text) {
    // '\r' is trimmed too, so lines that end in CR LF read the same.
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::string Unquoted(const std::string& text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return text.substr(1, text.size() - 2);
    return text;
}

// Each verb checks its own words; the text is what an error says was expected.
using Check = bool (*)(Step&);
// One row of the step table. check gets a Step whose words and rest are already set; it returns
// false to refuse them and stores what it parses in the step.
struct Verb {
    const char* name;
    const char* expected;
    Check check;
};

// Accepts two words, or exactly two plus extra. With extra 1 the caller still has to read the
// third word itself.
bool Point(Step& s, size_t extra) {
    return (s.words.size() == 2 || s.words.size() == 2 + extra) && ReadInt(s.words[0], s.x) &&
           ReadInt(s.words[1], s.y);
}

const Verb kVerbs[] = {
    {"click", "X Y [right]", [](Step& s) {
         if (!Point(s, 1)) return false;
         if (s.words.size() == 3 && s.words[2] != "right" && s.words[2] != "left") return false;
         s.button = s.words.size() == 3 && s.words[2] == "right" ? 1 : 0;
         return true;
     }},
    {"move", "X Y", [](Step& s) { return Point(s, 0); }},
    {"drag", "X Y", [](Step& s) { return Point(s, 0); }},
    {"wheel", "X Y [CLICKS]", [](Step& s) {
         // Without a third word, clicks keeps the Step's default of 1.
         return Point(s, 1) && (s.words.size() == 2 || ReadInt(s.words[2], s.clicks));
     }},
    {"key", "[ctrl+][shift+][alt+]KEY (a character, a key name or F1-F12)",
     [](Step& s) { return s.words.size() == 1 && ReadKey(s.words[0], s); }},
    {"command", "NAME once|begin|end", [](Step& s) {
         return s.words.size() == 2 &&
                (s.words[1] == "once" || s.words[1] == "begin" || s.words[1] == "end");
     }},
    {"menu", "PATH (item texts separated by '/')", [](Step& s) { return !s.rest.empty(); }},
    {"set", "DATAREF VALUE", [](Step& s) { return s.words.size() == 2; }},
    {"expect", "DATAREF ==|!=|<|<=|>|>= VALUE", [](Step& s) {
         static const char* const kOps[] = {"==", "!=", "<", "<=", ">", ">="};
         return s.words.size() == 3 &&
                std::any_of(std::begin(kOps), std::end(kOps),
                            [&](const char* op) { return s.words[1] == op; });
     }},
    {"aircraft", "load PATH | unload", [](Step& s) {
         return (s.words.size() == 2 && s.words[0] == "load") ||
                (s.words.size() == 1 && s.words[0] == "unload");
     }},
    {"scenery", "load PACKAGE", [](Step& s) { return s.words.size() == 2 && s.words[0] == "load"; }},
    {"disable", "PLUGIN (signature, name or file)", [](Step& s) { return !s.rest.empty(); }},
    {"enable", "PLUGIN (signature, name or file)", [](Step& s) { return !s.rest.empty(); }},
    {"reload", "[PLUGIN]", [](Step&) { return true; }},
    {"quit", "nothing after quit", [](Step& s) { return s.words.empty(); }},
};

// down and up read as click does.
const Verb* VerbNamed(const std::string& name) {
    // Only the lookup is mapped: step.verb stays down or up, and Session::Mouse tells them apart
    // by it.
    const std::string as = name == "down" || name == "up" ? "click" : name;
    for (const Verb& verb : kVerbs)
        if (as == verb.name) return &verb;
    return nullptr;
}

std::optional<ScriptError> ReadLine(const std::string& line, const std::string& where,
                                    int& frame, std::vector<Step>& steps) {
    std::string text = Trimmed(line);
    // '#' counts only as the first character; later in a line it belongs to the step.
    if (text.empty() || text[0] == '#') return std::nullopt;
    std::vector<std::string> words;
    if (!SplitWords(text, words)) return ScriptError{where, "a closing '\"'"};
    if (words[0] == "at") {
        if (words.size() < 2 || !ReadInt(words[1], frame) || frame < 1)
            return ScriptError{where, "a frame number of 1 or more after \"at\""};
        // Digits cannot occur in "at", so the first match is the frame word itself. For "at 12
        // quit", after is 3 + 2 = 5 and "quit" remains.
        const size_t after = text.find(words[1]) + words[1].size();
        text = Trimmed(text.substr(after));
        // "at 12" alone has changed frame for the lines below and adds no step.
        if (text.empty()) return std::nullopt;
        words.erase(words.begin(), words.begin() + 2);
    }
    Step step;
    step.frame = frame;
    step.verb = words[0];
    step.words.assign(words.begin() + 1, words.end());
    // rest keeps the blanks inside the text, for menu paths and plugin names made of several
    // words; one pair of quotes around the whole is dropped.
    step.rest = Unquoted(Trimmed(text.substr(words[0].size())));
    step.where = where;
    step.text = text;
    const Verb* verb = VerbNamed(step.verb);
    if (!verb)
        return ScriptError{where, "a step (click, down, up, move, drag, wheel, key, command, "
                                  "menu, set, expect, aircraft, scenery, disable, enable, "
                                  "reload, quit), not \"" + step.verb + "\""};
    if (!verb->check(step)) return ScriptError{where, step.verb + " " + verb->expected};
    steps.push_back(std::move(step));
    return std::nullopt;
}

}  // namespace

std::optional<int> ReadNumber(const std::string& text, int low, int high) {
    int value = 0;
    if (!ReadInt(text, value) || value < low || value > high) return std::nullopt;
    return value;
}

std::optional<ScriptError> ReadScript(const std::string& text, const std::string& file,
                                      std::vector<Step>& steps) {
    std::istringstream lines(text);
    std::string line;
    int frame = 1;
    // Blank and comment lines are counted too, so the number in where matches the file.
    for (int number = 1; std::getline(lines, line); ++number)
        if (auto error = ReadLine(line, file + ":" + std::to_string(number), frame, steps))
            return error;
    return std::nullopt;
}

std::optional<ScriptError> ReadInputOption(const std::string& text, const std::string& where,
                                           std::vector<Step>& steps) {
    std::istringstream items(text);
    std::string item;
    while (std::getline(items, item, ';')) {
        item = Trimmed(item);
        if (item.empty()) continue;
        // The first colon ends the frame, so "5:key :" keeps its second colon as the key.
        const size_t colon = item.find(':');
        if (colon == std::string::npos) return ScriptError{where, "FRAME:EVENT, not \"" + item + "\""};
        std::string event = item.substr(colon + 1);
        // Coordinates were written X,Y[,CLICKS]; a key is one word either way.
        if (!Trimmed(event).starts_with("key")) std::replace(event.begin(), event.end(), ',', ' ');
        int frame = 1;
        // "3:wheel 100,200,2" becomes "at 3 wheel 100 200 2". Each item brings its own frame, and
        // none is carried over from the item before.
        if (auto error = ReadLine("at " + item.substr(0, colon) + " " + event, where, frame, steps))
            return error;
    }
    return std::nullopt;
}

}  // namespace tvek_tool
