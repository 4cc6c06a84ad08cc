#include "TvekHostReport.h"

#include <TVEK/TVEKPlugin.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace tvek_tool {

namespace {

// A JSON string, and the same escapes serve SVG text with & < > added.
std::string Quoted(const std::string& text) {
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

std::string Escaped(const std::string& text) {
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

const char* StatusName(PluginEntry::Status status) {
    static const char* const kNames[] = {"loaded", "refused", "failed"};
    return kNames[status];
}

// The menus the plugin made, with their items as the host shows them now.
void WriteMenus(std::ostream& out, const std::vector<tvek_host::HostMenu>& menus,
                const PluginEntry& p) {
    out << "\"menus\": [";
    bool first = true;
    for (const tvek_host::HostMenu& menu : menus) {
        if (std::find(p.menus.begin(), p.menus.end(), menu.name) == p.menus.end()) continue;
        out << (first ? "" : ", ") << "{\"name\": " << Quoted(menu.name) << ", \"items\": [";
        for (size_t i = 0; i < menu.items.size(); ++i)
            out << (i ? ", " : "") << Quoted(menu.items[i].name);
        out << "]}";
        first = false;
    }
    out << "]";
}

void WriteWindows(std::ostream& out, const std::vector<WatchedWindow>& windows,
                  const std::string& path) {
    out << "\"windows\": [";
    bool first = true;
    int z = 0;
    for (const WatchedWindow& w : windows) {
        ++z;
        if (w.ownerPath != path) continue;
        out << (first ? "" : ", ") << "{\"kind\": \"" << (w.guiBacked ? "gui" : "classic")
            << "\", \"left\": " << w.ltrb[0] << ", \"top\": " << w.ltrb[1]
            << ", \"right\": " << w.ltrb[2] << ", \"bottom\": " << w.ltrb[3]
            << ", \"visible\": " << (w.visible ? "true" : "false")
            << ", \"focused\": " << (w.focused ? "true" : "false") << ", \"z\": " << z - 1 << "}";
        first = false;
    }
    out << "]";
}

}  // namespace

bool WriteReport(const std::string& file, const Ledger& ledger,
                 const std::vector<tvek_host::HostMenu>& menus,
                 const std::vector<WatchedWindow>& windows, const RunFacts& facts) {
    std::ostringstream out;
    out << "{\n  \"frames\": " << facts.frames << ",\n  \"status\": " << facts.status
        << ",\n  \"failedChecks\": " << facts.failedChecks << ",\n  \"expectations\": [";
    for (size_t i = 0; i < facts.expectations.size(); ++i) {
        const Expectation& e = facts.expectations[i];
        out << (i ? "," : "") << "\n    {\"where\": " << Quoted(e.where)
            << ", \"step\": " << Quoted(e.text) << ", \"passed\": " << (e.passed ? "true" : "false")
            << ", \"actual\": " << Quoted(e.actual) << "}";
    }
    out << "\n  ],\n  \"plugins\": [";
    bool first = true;
    for (const PluginEntry& p : ledger.Plugins()) {
        out << (first ? "" : ",") << "\n    {\"path\": " << Quoted(p.path)
            << ", \"name\": " << Quoted(p.name) << ", \"signature\": " << Quoted(p.signature)
            << ",\n     \"status\": \"" << StatusName(p.status) << "\", \"reason\": "
            << Quoted(p.reason) << ", \"enabledAtEnd\": " << (p.enabledAtEnd ? "true" : "false")
            << ",\n     \"registered\": {";
        bool firstKind = true;
        for (const auto& [kind, count] : p.registered) {
            out << (firstKind ? "" : ", ") << Quoted(kind) << ": " << count;
            firstKind = false;
        }
        int classic = 0;
        for (const WatchedWindow& w : windows) classic += w.ownerPath == p.path && !w.guiBacked;
        if (classic) out << (firstKind ? "" : ", ") << "\"classic windows\": " << classic;
        out << "},\n     \"commands\": [";
        for (size_t i = 0; i < p.commands.size(); ++i)
            out << (i ? ", " : "") << Quoted(p.commands[i]);
        out << "],\n     ";
        WriteMenus(out, menus, p);
        out << ",\n     ";
        WriteWindows(out, windows, p.path);
        out << ",\n     \"log\": [";
        for (size_t i = 0; i < p.log.size(); ++i) out << (i ? ", " : "") << Quoted(p.log[i]);
        out << "]}";
        first = false;
    }
    out << "\n  ]\n}\n";
    std::ofstream stream(file);
    stream << out.str();
    return static_cast<bool>(stream);
}

bool WriteSnapshot(const std::string& file, int frame, const tvek_host::StandInHost& host,
                   const std::vector<WatchedWindow>& windows) {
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
        const WatchedWindow& w = windows[i];
        if (!w.visible) continue;
        const auto [left, top, right, bottom] = w.ltrb;
        char owner[256] = {}, path[256] = {}, signature[256] = {}, description[256] = {};
        if (w.owner > 0 && w.owner < TVEKCountPlugins())
            TVEKGetPluginInfo(w.owner, owner, path, signature, description);
        out << "  <rect class=\"window " << (w.guiBacked ? "gui" : "classic")
            << (w.focused ? " focused" : "") << "\" data-z=\"" << i << "\" data-plugin=\""
            << Escaped(owner) << "\" x=\"" << left << "\" y=\"" << Y(top) << "\" width=\""
            << right - left << "\" height=\"" << top - bottom << "\" fill=\"#3c4e5a\" stroke=\""
            << (w.focused ? "#ffd040" : "#a0b0c0") << "\" stroke-width=\"" << (w.focused ? 3 : 1)
            << "\"/>\n";
    }
    for (const tvek_host::DrawnItem& item : host.Drawn()) {
        if (item.kind == tvek_host::DrawnItem::kBox) {
            out << "  <rect class=\"box\" x=\"" << item.x << "\" y=\"" << Y(item.y) << "\" width=\""
                << item.right - item.x << "\" height=\"" << item.y - item.bottom
                << "\" fill=\"black\" fill-opacity=\"0.5\"/>\n";
            continue;
        }
        char colour[32];
        std::snprintf(colour, sizeof colour, "rgb(%d,%d,%d)",
                      static_cast<int>(item.color[0] * 255.0f + 0.5f),
                      static_cast<int>(item.color[1] * 255.0f + 0.5f),
                      static_cast<int>(item.color[2] * 255.0f + 0.5f));
        out << "  <text class=\"string\" x=\"" << item.x << "\" y=\"" << Y(item.y)
            << "\" fill=\"" << colour << "\" font-family=\"monospace\" font-size=\"12\" data-font=\""
            << item.font << "\">" << Escaped(item.text) << "</text>\n";
    }
    out << "</svg>\n";
    std::ofstream stream(file);
    stream << out.str();
    return static_cast<bool>(stream);
}

}  // namespace tvek_tool
