/*
 * Turns the outcome of a run into two files: a JSON report on the plugins and expectations, and an
 * SVG picture of one frame. Both writers build the whole text in memory and hand it to WriteFile
 * at the end, so the pieces are streamed in the order they take in the file. The report walks the
 * ledger and picks each plugin's menus and windows out of lists that cover the whole host. Text
 * from plugins or scripts passes through JsonText or XmlText before it lands between quotes or
 * tags.
 */
#include "TvekHostReport.h"

#include <TVEK/TVEKPlugin.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace tvek_tool {

// Bytes other than quotes, backslashes and control characters pass unchanged, UTF-8 ones included.
// The range test needs the cast to unsigned char: where char is signed, a byte above 0x7F is
// negative and would count as a control character.
std::string JsonText(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// The apostrophe is left alone, so the result belongs in element text or in attributes with double
// quotes. Control characters become blanks, as XML 1.0 forbids most of them even when escaped.
std::string XmlText(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
        }
    }
    return out;
}

bool WriteFile(const std::string& file, const std::string& text, bool append) {
    // ios::out empties an existing file, ios::app keeps it. If the open fails, the stream is in a
    // failed state, the output below does nothing and the result is false.
    std::ofstream stream(file, append ? std::ios::app : std::ios::out);
    stream << text;
    return static_cast<bool>(stream);
}

const char* StatusName(PluginEntry::Status status) {
    // Indexed by the enumerator's value: the names must stand in the order of Status, and a new
    // status needs a name here.
    static const char* const kNames[] = {"loaded", "refused", "failed"};
    return kNames[status];
}

namespace {

// The menus the plugin made, with their items as the host shows them now.
void WriteMenus(std::ostream& out, const std::vector<tvek_host::HostMenu>& menus,
                const PluginEntry& p) {
    out << "\"menus\": [";
    bool first = true;
    for (const tvek_host::HostMenu& menu : menus) {
        // A menu belongs to this plugin when its name is in the plugin's own list. Because menus
        // are skipped, the comma depends on first and not on the position.
        if (std::find(p.menus.begin(), p.menus.end(), menu.name) == p.menus.end()) continue;
        out << (first ? "" : ", ") << "{\"name\": " << JsonText(menu.name) << ", \"items\": [";
        for (size_t i = 0; i < menu.items.size(); ++i)
            out << (i ? ", " : "") << JsonText(menu.items[i].name);
        out << "]}";
        first = false;
    }
    out << "]";
}

void WriteWindows(std::ostream& out, const std::vector<Window>& windows,
                  const std::string& path) {
    out << "\"windows\": [";
    bool first = true;
    int z = 0;
    for (const Window& window : windows) {
        // Counted before the owner test, so z is the place among the windows of all plugins, 0 at
        // the front. With owners A, B, A, plugin A gets z 0 and 2.
        ++z;
        if (window.ownerPath != path) continue;
        const TVEKDiagnosticsWindow& w = window.state;
        out << (first ? "" : ", ") << "{\"kind\": \"" << (w.guiBacked ? "gui" : "classic")
            << "\", \"left\": " << w.left << ", \"top\": " << w.top
            << ", \"right\": " << w.right << ", \"bottom\": " << w.bottom
            << ", \"visible\": " << (w.visible ? "true" : "false")
            << ", \"focused\": " << (w.focused ? "true" : "false") << ", \"z\": " << z - 1 << "}";
        first = false;
    }
    out << "]";
}

void WriteCounts(std::ostream& out, const char* key, const std::map<std::string, int>& counts) {
    out << "\"" << key << "\": {";
    bool first = true;
    // The map is sorted by kind, so equal counts give the same text in each run.
    for (const auto& [kind, count] : counts) {
        out << (first ? "" : ", ") << JsonText(kind) << ": " << count;
        first = false;
    }
    out << "}";
}

// key goes out unescaped, so callers pass plain literals; an empty list gives [].
void WriteTexts(std::ostream& out, const char* key, const std::vector<std::string>& texts) {
    out << "\"" << key << "\": [";
    for (size_t i = 0; i < texts.size(); ++i) out << (i ? ", " : "") << JsonText(texts[i]);
    out << "]";
}

}  // namespace

bool WriteReport(const std::string& file, const Ledger& ledger,
                 const std::vector<tvek_host::HostMenu>& menus,
                 const std::vector<Window>& windows, const RunFacts& facts) {
    std::ostringstream out;
    out << "{\n  \"frames\": " << facts.frames << ",\n  \"status\": " << facts.status
        << ",\n  \"failedChecks\": " << facts.failedCheckList.size() << ",\n  \"expectations\": [";
    for (size_t i = 0; i < facts.expectations.size(); ++i) {
        const Expectation& e = facts.expectations[i];
        out << (i ? "," : "") << "\n    {\"where\": " << JsonText(e.where)
            << ", \"step\": " << JsonText(e.text) << ", \"passed\": " << (e.passed ? "true" : "false")
            << ", \"actual\": " << JsonText(e.actual) << "}";
    }
    out << "\n  ],\n  \"plugins\": [";
    bool first = true;
    for (const PluginEntry& p : ledger.Plugins()) {
        out << (first ? "" : ",") << "\n    {\"path\": " << JsonText(p.path)
            << ", \"name\": " << JsonText(p.name) << ", \"signature\": " << JsonText(p.signature)
            << ",\n     \"status\": \"" << StatusName(p.status) << "\", \"reason\": "
            << JsonText(p.reason) << ", \"enabledAtEnd\": " << (p.enabledAtEnd ? "true" : "false")
            << ",\n     ";
        WriteCounts(out, "registered", p.registered);
        out << ", ";
        WriteCounts(out, "leftovers", p.leftovers);
        out << ",\n     ";
        WriteTexts(out, "commands", p.commands);
        out << ",\n     ";
        WriteMenus(out, menus, p);
        out << ",\n     ";
        WriteWindows(out, windows, p.path);
        out << ",\n     ";
        WriteTexts(out, "reports", p.reports);
        out << ",\n     ";
        WriteTexts(out, "log", p.log);
        out << "}";
        first = false;
    }
    out << "\n  ]\n}\n";
    return WriteFile(file, out.str());
}

bool WriteSnapshot(const std::string& file, int frame, const tvek_host::StandInHost& host,
                   const std::vector<Window>& windows) {
    // SVG's y grows downward.
    const auto Y = [](int y) { return kScreenHeight - y; };
    std::ostringstream out;
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kScreenWidth << "\" height=\""
        << kScreenHeight << "\" viewBox=\"0 0 " << kScreenWidth << " " << kScreenHeight
        << "\" data-frame=\"" << frame << "\">\n"
        << "  <rect class=\"screen\" x=\"0\" y=\"0\" width=\"" << kScreenWidth << "\" height=\""
        << kScreenHeight << "\" fill=\"#20303a\"/>\n";
    // Back to front, as they are painted.
    for (size_t i = windows.size(); i-- > 0;) {
        // The first window in the list is the front one and is painted last. The unsigned index is
        // tested before it drops, so three windows give 2, 1, 0 and the loop then ends.
        const TVEKDiagnosticsWindow& w = windows[i].state;
        if (!w.visible) continue;
        const int left = w.left, top = w.top, right = w.right, bottom = w.bottom;
        const std::string& owner = windows[i].ownerName;
        // An SVG rectangle starts at its upper edge: top 700 and bottom 600 give y = 768 - 700 =
        // 68 and a height of 100.
        out << "  <rect class=\"window " << (w.guiBacked ? "gui" : "classic")
            << (w.focused ? " focused" : "") << "\" data-z=\"" << i << "\" data-plugin=\""
            << XmlText(owner) << "\" x=\"" << left << "\" y=\"" << Y(top) << "\" width=\""
            << right - left << "\" height=\"" << top - bottom << "\" fill=\"#3c4e5a\" stroke=\""
            << (w.focused ? "#ffd040" : "#a0b0c0") << "\" stroke-width=\"" << (w.focused ? 3 : 1)
            << "\"/>\n";
    }
    // Drawn items follow the windows in the file, so they lie over them, in the order of the
    // host's list.
    for (const tvek_host::DrawnItem& item : host.Drawn()) {
        if (item.kind == tvek_host::DrawnItem::kBox) {
            out << "  <rect class=\"box\" x=\"" << item.x << "\" y=\"" << Y(item.y) << "\" width=\""
                << item.right - item.x << "\" height=\"" << item.y - item.bottom
                << "\" fill=\"black\" fill-opacity=\"0.5\"/>\n";
            continue;
        }
        char colour[32];
        // Rounds each channel to the nearest whole number: 0.5 gives 127.5 + 0.5, cut to 128. The
        // components are taken to lie from 0 to 1.
        std::snprintf(colour, sizeof colour, "rgb(%d,%d,%d)",
                      static_cast<int>(item.color[0] * 255.0f + 0.5f),
                      static_cast<int>(item.color[1] * 255.0f + 0.5f),
                      static_cast<int>(item.color[2] * 255.0f + 0.5f));
        out << "  <text class=\"string\" x=\"" << item.x << "\" y=\"" << Y(item.y)
            << "\" fill=\"" << colour << "\" font-family=\"monospace\" font-size=\"12\" data-font=\""
            << item.font << "\">" << XmlText(item.text) << "</text>\n";
    }
    out << "</svg>\n";
    return WriteFile(file, out.str());
}

}  // namespace tvek_tool
