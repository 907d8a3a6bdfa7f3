/*
 * Turns a JSON icon set into standalone SVG text on request. Loading fills two maps, icon name to
 * shape markup and alias to parent name; aliases are followed at lookup, not while loading. A set
 * has to be loaded before it answers anything, and shared() does this once for the whole process
 * and then hands out the same read-only set.
 */
#include "platform/IconSet.h"

#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/DebugLog.h"
#include "platform/SymbolLibrary.h"

namespace tv {

std::string iconSetFile() { return assetFolder() + "/icons/node_modules/@iconify-json/game-icons/icons.json"; }

bool IconSet::loadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        debugLog("pictures: no icon set at " + path + " (scripts/setup.sh fetches it); pictures are drawn as labelled boxes");
        // loadText, which normally clears the maps, is not reached here, so a set loaded earlier
        // is dropped by hand.
        bodies_.clear();
        aliases_.clear();
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return loadText(ss.str(), path);
}

bool IconSet::loadText(const std::string& text, const std::string& origin) {
    using nlohmann::json;
    bodies_.clear();
    aliases_.clear();
    // With exceptions turned off, malformed text comes back as a discarded value instead of
    // throwing.
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.contains("icons") || !doc["icons"].is_object()) {
        debugLog("pictures: " + origin + " is not an icon set; pictures are drawn as labelled boxes");
        return false;
    }
    // A missing or non-integer size keeps the current value, 512 at first.
    if (doc.contains("width") && doc["width"].is_number_integer()) width_ = doc["width"].get<int>();
    if (doc.contains("height") && doc["height"].is_number_integer()) height_ = doc["height"].get<int>();
    // Entries without a text body are skipped one by one; the rest of the set still loads.
    for (auto& [name, icon] : doc["icons"].items())
        if (icon.is_object() && icon.contains("body") && icon["body"].is_string())
            bodies_.emplace(name, icon["body"].get<std::string>());
    if (doc.contains("aliases") && doc["aliases"].is_object())
        for (auto& [name, a] : doc["aliases"].items())
            if (a.is_object() && a.contains("parent") && a["parent"].is_string())
                aliases_.emplace(name, a["parent"].get<std::string>());
    // A well-formed file with no usable icon also counts as a failure, even if it had aliases.
    return !bodies_.empty();
}

// Real icons win over aliases of the same name. Four lookups allow at most three alias steps, so a
// circular pair ends in null. The pointer leads into the map and is valid only until the next
// load.
const std::string* IconSet::body(const std::string& name) const {
    std::string n = name;
    for (int hops = 0; hops < 4; ++hops) {  // an alias of an alias, but never a loop
        if (auto it = bodies_.find(n); it != bodies_.end()) return &it->second;
        auto a = aliases_.find(n);
        if (a == aliases_.end()) return nullptr;
        n = a->second;
    }
    return nullptr;
}

std::string IconSet::svg(const std::string& name) const {
    const std::string* b = body(name);
    if (!b) return "";
    // A copy, so recolouring leaves the stored body as loaded. The search below moves on by 7, the
    // length of "#FFFFFF", past what was just written.
    std::string shapes = *b;
    // The set's shapes take the text colour; drawn white, the texture takes any tint.
    for (std::size_t at = 0; (at = shapes.find("currentColor", at)) != std::string::npos; at += 7)
        shapes.replace(at, 12, "#FFFFFF");
    std::string w = std::to_string(width_), h = std::to_string(height_);
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w +
           " " + h + "\">" + shapes + "</svg>";
}

std::shared_ptr<const IconSet> IconSet::shared() {
    static std::once_flag once;
    static std::shared_ptr<const IconSet> set;
    // Simultaneous first callers wait for the one load. Its result is ignored: after a failure the
    // pointer is still non-null, the set is empty, and later calls do not try again.
    std::call_once(once, [] {
        auto s = std::make_shared<IconSet>();
        s->loadFile(iconSetFile());
        set = s;
    });
    return set;
}

}  // namespace tv
