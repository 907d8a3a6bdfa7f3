#pragma once
// The symbol library: the editor-drawn screens, panels, buttons, bars, icons and text fields, kept as data
// files under assets/symbols/ (one file per part of the game). Each symbol has a look and a list of named
// children, each either an instance of another symbol or a text field, at a position on its parent.
//
// File format (JSON):
//   { "symbols": { "TitleScreenAsset": {
//       "w": 800, "h": 600, "shape": "rect", "fill": "#102030", "line": "#000000", "lineWidth": 1,
//       "label": "Tolvaren", "labelSize": 40, "labelColor": "#FFFFFF",
//       "children": [
//         { "name": "beginb", "symbol": "BeginButtonAsset", "x": 330, "y": 420 },
//         { "name": "nametb", "text": "", "x": 10, "y": 10, "w": 200, "h": 24, "size": 16,
//           "color": "#FFFFFF", "input": true, "multiline": false, "centred": false } ] } } }
// Colours are "#RRGGBB"; "fill": null draws no fill. Every field but the children is optional.
//
// Pictures (drawing only; the game and the headless platform never read them). Icons are named by their
// names in the pinned icon set (see IconSet.h); boxes are [x, y, w, h] in the symbol's own units:
//   "icon": "wolf-head", "iconColor": "#E0D0B0", "iconBox": [6, 6, 36, 36]   the picture, in place of the label
//   "labelBox": [30, 0, 80, 30]                      the label beside the icon (without it the icon hides it)
//   "decor": [ { "icon": "castle", "box": [...], "color": "#203040", "alpha": 0.9 } ]   more icons on the shape
//   "scene": { "skyTop": "#..", "skyLow": "#..", "ground": "#..", "groundLow": "#..", "horizon": 0.6 }
//   "textIcons": [ { "text": "toptb", "after": "", "cut": " Level ", "table": "creatures", "with": "EnemyHPBarAsset",
//                    "box": [-54, -10, 48, 48], "color": "#..", "otherwise": "closed-barbute" } ]   an icon chosen
//                                                  by a child's text (`otherwise` for a text the table lacks)
// and, beside "symbols", tables of icons by a text the game writes:
//   "iconTables": { "creatures": { "Wolf": "wolf-head", ... }, "classes": { ... } }
// The one picture the game sets itself is the sound button's, from the table "sound" ("on", "off").
//
// A symbol is made at most MaxDepth instances deep and may make at most MaxObjects objects, itself
// included: a file whose symbols would make more (a symbol holding two instances of itself) is refused.
#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "platform/Display.h"

namespace tv {

class SymbolLibrary {
public:
    static constexpr int MaxDepth = 32;
    static constexpr std::size_t MaxObjects = 10000;

    // A copy points its children at its own definitions; a move keeps the nodes they point at.
    SymbolLibrary() = default;
    SymbolLibrary(const SymbolLibrary& o) : defs_(o.defs_), iconTables_(o.iconTables_) { link(); }
    SymbolLibrary& operator=(const SymbolLibrary& o) {
        defs_ = o.defs_;
        iconTables_ = o.iconTables_;
        link();
        return *this;
    }
    SymbolLibrary(SymbolLibrary&&) = default;
    SymbolLibrary& operator=(SymbolLibrary&&) = default;

    // Reads every *.json file of the folder. Problems are written to the debug log; a file that cannot be
    // read leaves its symbols out. Returns false when any file failed.
    bool loadFolder(const std::string& folder);
    // Reads one library text (used by the loader and by tests). A text whose symbols, with those read
    // before, would make a symbol of more than MaxObjects objects is refused whole, logged with that symbol's
    // name.
    bool loadText(const std::string& json, const std::string& origin);

    bool has(const std::string& symbol) const { return defs_.count(symbol) != 0; }
    std::vector<std::string> names() const;

    // A new instance of the symbol with all its children. An unknown symbol is logged and made as an
    // empty object of that symbol name, so a missing drawing never stops the game.
    DisplayPtr make(const std::string& symbol) const;

    // The icon a table gives for a text, or none.
    const std::string* iconFor(const std::string& table, const std::string& key) const;
    const std::map<std::string, std::map<std::string, std::string>>& iconTables() const { return iconTables_; }
    // Every icon the library names, each with one place that names it.
    std::map<std::string, std::string> iconsNamed() const;

private:
    struct SymbolDef;
    struct ChildDef {
        std::string name, symbol;
        const SymbolDef* def = nullptr;  // the child's symbol, found once its file is read (none: unknown)
        double x = 0, y = 0;
        bool isText = false;
        std::string text;
        double w = 0, h = 0, size = 14;
        uint32_t color = 0xFFFFFF;
        bool input = false, multiline = false, centred = false;
    };
    struct SymbolDef {
        Look look;
        std::vector<ChildDef> children;
    };
    void build(DisplayObject& into, const std::string& symbol, const SymbolDef* d, int depth) const;
    // Points every child at its symbol's definition, so that making an instance looks nothing up by name.
    void link();
    // How many objects build() makes of the symbol at that depth, counted up to MaxObjects + 1.
    using Counts = std::map<const SymbolDef*, std::array<std::size_t, MaxDepth + 1>>;
    std::size_t objects(const std::string& symbol, int depth, Counts& counted) const;

    std::map<std::string, SymbolDef> defs_;
    std::map<std::string, std::map<std::string, std::string>> iconTables_;
};

// The folder of the game's assets: the one the app chose at start-up (`useAssetFolder`), else
// $TOLVAREN_ASSETS when set, else the folder the build was made from.
std::string assetFolder();
void useAssetFolder(const std::string& folder);

// The folders the desktop game looks for its assets in, in order: `fromEnv` ($TOLVAREN_ASSETS) when set; the
// installed copy's share/tolvaren beside the executable's folder `basePath` (none when unknown); the source
// tree the game was built from.
std::vector<std::string> assetFolderChoices(const char* fromEnv, const char* basePath);
// The first of the folders whose symbols/ holds a readable library file, or empty when none does.
std::string firstAssetFolder(const std::vector<std::string>& folders);

}  // namespace tv
