/*
 * Turns JSON symbol files into definitions held in memory, and builds trees of display objects
 * from them on request. loadFolder passes each file's text to loadText, which reads every field
 * with a default for a missing or mistyped value, checks how many objects the symbols would make,
 * and then has link() point children at their definitions. make() and build() follow those
 * pointers instead of looking names up. The object count and the build must walk children and
 * depth in the same way, since the count is what bounds the build. The asset folder functions
 * choose where the files are looked for.
 */
#include "platform/SymbolLibrary.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/DebugLog.h"

#ifndef TOLVAREN_ASSET_DIR
// Used when the build sets no folder; being relative, it is resolved against the working
// directory.
#define TOLVAREN_ASSET_DIR "assets"
#endif

namespace tv {
namespace {

using nlohmann::json;

// Reads hexadecimal with or without the leading #, so "#102030" and "102030" both give 0x102030. A
// missing key, a value that is not a string, or text that stoul throws on gives dflt.
uint32_t colour(const json& j, const char* key, uint32_t dflt) {
    if (!j.contains(key) || !j[key].is_string()) return dflt;
    std::string s = j[key].get<std::string>();
    if (!s.empty() && s[0] == '#') s.erase(0, 1);
    try {
        // The mask keeps the low 24 bits, so "FF102030" also gives 0x102030.
        return static_cast<uint32_t>(std::stoul(s, nullptr, 16)) & 0xFFFFFF;
    } catch (...) {
        return dflt;
    }
}

double number(const json& j, const char* key, double dflt) {
    return j.contains(key) && j[key].is_number() ? j[key].get<double>() : dflt;
}

std::string textOf(const json& j, const char* key) {
    return j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string();
}

bool flag(const json& j, const char* key) { return j.contains(key) && j[key].is_boolean() && j[key].get<bool>(); }

// All or nothing: unless the value is an array of exactly four numbers, the default PicBox is
// returned, so [6, 6, 36] sets none of its fields.
PicBox boxOf(const json& j, const char* key) {
    PicBox b;
    if (!j.contains(key) || !j[key].is_array() || j[key].size() != 4) return b;
    const json& a = j[key];
    for (const auto& v : a)
        if (!v.is_number()) return b;
    return PicBox{a[0].get<double>(), a[1].get<double>(), a[2].get<double>(), a[3].get<double>()};
}

// The drawing-only fields of a look: icons, decoration, a scene and icons chosen by a text.
void readPictures(const json& j, Look& look) {
    look.icon = textOf(j, "icon");
    // Falls back on the label's colour, and the scene below on the fill, so the caller must have
    // set both in the look before this runs.
    look.iconColor = colour(j, "iconColor", look.labelColor);
    look.iconBox = boxOf(j, "iconBox");
    look.labelBox = boxOf(j, "labelBox");
    if (j.contains("decor") && j["decor"].is_array())
        for (const auto& d : j["decor"])
            look.decor.push_back(IconPlace{textOf(d, "icon"), boxOf(d, "box"), colour(d, "color", 0xFFFFFF), number(d, "alpha", 1)});
    if (j.contains("textIcons") && j["textIcons"].is_array())
        for (const auto& t : j["textIcons"])
            look.textIcons.push_back(TextIcon{textOf(t, "text"), textOf(t, "after"), textOf(t, "cut"), textOf(t, "table"),
                                              textOf(t, "with"), textOf(t, "otherwise"), boxOf(t, "box"),
                                              colour(t, "color", 0xFFFFFF)});
    if (j.contains("scene") && j["scene"].is_object()) {
        const json& sc = j["scene"];
        auto s = std::make_shared<Scene>();
        s->skyTop = colour(sc, "skyTop", look.fill);
        // Each lower colour defaults to the one above it, so a scene that gives only skyTop and
        // ground gets a plain sky and a plain ground.
        s->skyLow = colour(sc, "skyLow", s->skyTop);
        s->ground = colour(sc, "ground", look.fill);
        s->groundLow = colour(sc, "groundLow", s->ground);
        s->horizon = std::clamp(number(sc, "horizon", 0.6), 0.0, 1.0);
        look.scene = s;
    }
}

Look::Shape shapeOf(const std::string& s) {
    if (s == "rect") return Look::Shape::Rect;
    if (s == "round") return Look::Shape::RoundRect;
    if (s == "ellipse") return Look::Shape::Ellipse;
    return Look::Shape::None;
}

// The app's choice of the assets folder, made once at start-up.
std::string& chosenAssetFolder() {
    // Empty means no choice was made, so setting an empty folder brings back the environment
    // variable and the built-in folder.
    static std::string folder;
    return folder;
}

}  // namespace

std::string assetFolder() {
    if (!chosenAssetFolder().empty()) return chosenAssetFolder();
    if (const char* env = std::getenv("TOLVAREN_ASSETS"); env && *env) return env;
    return TOLVAREN_ASSET_DIR;
}

void useAssetFolder(const std::string& folder) { chosenAssetFolder() = folder; }

std::vector<std::string> assetFolderChoices(const char* fromEnv, const char* basePath) {
    std::vector<std::string> folders;
    if (fromEnv && *fromEnv) folders.emplace_back(fromEnv);
    // A base path of /opt/game/bin/ gives /opt/game/share/tolvaren. The path is normalised as text
    // only, so the folder need not exist here; firstAssetFolder does the looking.
    if (basePath && *basePath)
        folders.push_back((std::filesystem::path(basePath) / ".." / "share" / "tolvaren").lexically_normal().string());
    folders.emplace_back(TOLVAREN_ASSET_DIR);
    return folders;
}

std::string firstAssetFolder(const std::vector<std::string>& folders) {
    namespace fs = std::filesystem;
    for (const auto& folder : folders) {
        std::error_code ec;
        // A folder that cannot be opened sets ec and ends the loop at once, so the search moves on
        // to the next choice.
        for (auto it = fs::directory_iterator(fs::path(folder) / "symbols", ec); !ec && it != fs::directory_iterator();
             it.increment(ec)) {
            if (it->path().extension() != ".json") continue;
            std::ifstream in(it->path());
            // Peeking one character rules out an empty file or one that opens but cannot be read.
            // The JSON itself is not parsed here.
            if (in.is_open() && in.peek() != std::ifstream::traits_type::eof()) return folder;
        }
    }
    return "";
}

bool SymbolLibrary::loadFolder(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<fs::path> files;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        if (it->path().extension() == ".json") files.push_back(it->path());
    if (ec) {
        debugLog("symbols: cannot read folder " + folder + ": " + ec.message());
        return false;
    }
    // Directory order is unspecified, and the first definition of a symbol wins, so sorting makes
    // the result the same on every run.
    std::sort(files.begin(), files.end());
    bool ok = true;
    for (const auto& f : files) {
        std::ifstream in(f);
        std::stringstream ss;
        ss << in.rdbuf();
        // loadText stands before ok so that && still loads the remaining files after one has
        // failed.
        ok = loadText(ss.str(), f.filename().string()) && ok;
    }
    return ok;
}

bool SymbolLibrary::loadText(const std::string& text, const std::string& origin) {
    // With exceptions turned off, malformed text comes back as a discarded value, which the next
    // line tests.
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.contains("symbols") || !doc["symbols"].is_object()) {
        debugLog("symbols: " + origin + " is not a symbol library file");
        return false;
    }
    bool ok = true;
    std::vector<std::string> added;
    // Tables of the same name are merged across files, and a later entry replaces an earlier one
    // with the same key. Symbols do the opposite and keep the first.
    if (doc.contains("iconTables") && doc["iconTables"].is_object())
        for (auto& [table, entries] : doc["iconTables"].items())
            if (entries.is_object())
                for (auto& [key, icon] : entries.items())
                    if (icon.is_string()) iconTables_[table][key] = icon.get<std::string>();
    for (auto& [name, j] : doc["symbols"].items()) {
        // The earlier definition stays and the load reports failure, but the other symbols of this
        // text are still read.
        if (defs_.count(name)) {
            debugLog("symbols: " + name + " defined twice (again in " + origin + ")");
            ok = false;
            continue;
        }
        SymbolDef d;
        d.look.w = number(j, "w", 0);
        d.look.h = number(j, "h", 0);
        // A symbol without a shape is a rectangle when both sizes are positive, otherwise it has
        // no shape. A shape that is given but unknown also means none.
        d.look.shape = shapeOf(j.contains("shape") ? textOf(j, "shape") : (d.look.w > 0 && d.look.h > 0 ? "rect" : ""));
        d.look.fill = colour(j, "fill", 0x404040);
        // A null fill is not a string, so the fill colour above is only its default; the zero
        // alpha is what hides it, whatever fillAlpha says.
        d.look.fillAlpha = j.contains("fill") && j["fill"].is_null() ? 0 : number(j, "fillAlpha", 1);
        d.look.line = colour(j, "line", 0x000000);
        // Naming a line colour is enough to get a line of width 1; without one the width is 0
        // unless lineWidth is given.
        d.look.lineWidth = number(j, "lineWidth", j.contains("line") ? 1 : 0);
        d.look.label = textOf(j, "label");
        d.look.labelSize = number(j, "labelSize", 14);
        d.look.labelColor = colour(j, "labelColor", 0xFFFFFF);
        readPictures(j, d.look);
        if (j.contains("children") && j["children"].is_array()) {
            for (auto& c : j["children"]) {
                ChildDef cd;
                cd.name = textOf(c, "name");
                cd.x = number(c, "x", 0);
                cd.y = number(c, "y", 0);
                // The presence of the key decides, not its content: an empty text still makes a
                // text field, and any symbol named beside it is ignored.
                if (c.contains("text")) {
                    cd.isText = true;
                    cd.text = textOf(c, "text");
                    cd.w = number(c, "w", 100);
                    cd.h = number(c, "h", 20);
                    cd.size = number(c, "size", 14);
                    cd.color = colour(c, "color", 0xFFFFFF);
                    cd.input = flag(c, "input");
                    cd.multiline = flag(c, "multiline");
                    cd.centred = flag(c, "centred");
                } else {
                    cd.symbol = textOf(c, "symbol");
                }
                d.children.push_back(std::move(cd));
            }
        }
        defs_.emplace(name, std::move(d));
        added.push_back(name);
    }
    // Symbols of earlier files may hold this file's, so every symbol is counted again.
    Counts counted;
    for (const auto& [name, d] : defs_)
        if (objects(name, 0, counted) > MaxObjects) {
            debugLog("symbols: " + origin + " refused: " + name + " would make more than " +
                     std::to_string(MaxObjects) + " objects");
            // The new definitions can be erased without leaving dangling pointers, because link()
            // has not yet run and no child points at them.
            for (const auto& n : added) defs_.erase(n);
            return false;
        }
    // Relinks the whole library, since a child read earlier may name a symbol that only this text
    // defines.
    link();
    return ok;
}

// Results are remembered per definition and depth, because the depth limit makes the count depend
// on where the symbol sits. A symbol holding itself once counts 34 at depth 0: one for each depth
// from 0 to 32, and the childless object at 33.
std::size_t SymbolLibrary::objects(const std::string& symbol, int depth, Counts& counted) const {
    auto it = defs_.find(symbol);
    if (it == defs_.end() || depth > MaxDepth) return 1;  // made as an object without children
    // The depth test above keeps this index inside the array. New slots start at 0, which can mean
    // "not counted" because every real count is at least 1. The reference survives the recursion
    // since map nodes do not move.
    std::size_t& known = counted[&it->second][static_cast<std::size_t>(depth)];
    if (known) return known;
    std::size_t n = 1;
    for (const auto& c : it->second.children) {
        n += c.isText ? 1 : objects(c.symbol, depth + 1, counted);
        if (n > MaxObjects) break;
    }
    // Capping keeps sums small. With two instances of itself, a symbol counts 8191 at depth 21 and
    // would reach 16383 at depth 20, which is stored as 10001.
    known = std::min(n, MaxObjects + 1);
    return known;
}

void SymbolLibrary::link() {
    for (auto& [name, d] : defs_)
        for (auto& c : d.children) {
            if (c.isText) continue;
            auto it = defs_.find(c.symbol);
            // The pointers stay valid as more symbols are added, because std::map does not move
            // its nodes. An unknown symbol stays null until a later load defines it.
            c.def = it == defs_.end() ? nullptr : &it->second;
        }
}

std::vector<std::string> SymbolLibrary::names() const {
    std::vector<std::string> out;
    for (const auto& [n, d] : defs_) out.push_back(n);
    return out;
}

const std::string* SymbolLibrary::iconFor(const std::string& table, const std::string& key) const {
    auto t = iconTables_.find(table);
    if (t == iconTables_.end()) return nullptr;
    auto e = t->second.find(key);
    // Points into the library's own table, so it must not outlive the library, and loading another
    // file may change the text it points at.
    return e == t->second.end() ? nullptr : &e->second;
}

// emplace keeps the first place found for an icon, so symbols come before tables, each in name
// order.
std::map<std::string, std::string> SymbolLibrary::iconsNamed() const {
    std::map<std::string, std::string> out;
    for (const auto& [name, d] : defs_) {
        if (!d.look.icon.empty()) out.emplace(d.look.icon, name);
        for (const auto& p : d.look.decor) out.emplace(p.icon, name);
        for (const auto& t : d.look.textIcons)
            if (!t.otherwise.empty()) out.emplace(t.otherwise, name);
    }
    for (const auto& [table, entries] : iconTables_)
        for (const auto& [key, icon] : entries) out.emplace(icon, table + " table: " + key);
    return out;
}

DisplayPtr SymbolLibrary::make(const std::string& symbol) const {
    auto o = std::make_shared<DisplayObject>();
    auto it = defs_.find(symbol);
    build(*o, symbol, it == defs_.end() ? nullptr : &it->second, 0);
    return o;
}

// The symbol name is set before either early return, so an unknown or too deeply nested child is
// still present in its parent, without look or children. objects() counts such a child as one.
void SymbolLibrary::build(DisplayObject& into, const std::string& symbol, const SymbolDef* def, int depth) const {
    into.symbol = symbol;
    if (!def) {
        debugLog("symbols: no symbol " + symbol);
        return;
    }
    if (depth > MaxDepth) {
        debugLog("symbols: " + symbol + " nests too deep");
        return;
    }
    const SymbolDef& d = *def;
    into.look = d.look;
    into.reserveChildren(d.children.size());
    for (const auto& c : d.children) {
        auto k = std::make_shared<DisplayObject>();
        if (c.isText) {
            k->isText = true;
            k->text = c.text;
            k->look.w = c.w;
            k->look.h = c.h;
            k->textSize = c.size;
            k->textColor = c.color;
            k->input = c.input;
            k->multiline = c.multiline;
            k->centred = c.centred;
        } else {
            build(*k, c.symbol, c.def, depth + 1);
        }
        // Name and position come from the parent's entry rather than the symbol, so two instances
        // of one symbol can differ in both.
        k->name = c.name;
        k->x = c.x;
        k->y = c.y;
        into.addChild(k);
    }
}

}  // namespace tv
