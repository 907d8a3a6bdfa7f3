#pragma once
// The fantasy icon set the game draws its pictures from: Game Icons (CC BY 3.0), pinned by the lock file in
// assets/icons/ and fetched there by scripts/setup.sh (npm ci), never at run time. The set is one JSON file
// of silhouettes on a 512 x 512 grid: { "icons": { "wolf-head": { "body": "<path .../>" } }, "aliases": ... }.
// Icons are named by their names in the set; a name the set lacks is answered with nothing, and the drawing
// falls back on the symbol's labelled box.
#include <map>
#include <memory>
#include <string>

namespace tv {

class IconSet {
public:
    // Reads the set; false (and an empty set) when the file is missing or is not an icon set.
    bool loadFile(const std::string& path);
    bool loadText(const std::string& json, const std::string& origin);

    bool empty() const { return bodies_.empty(); }
    std::size_t size() const { return bodies_.size(); }
    bool has(const std::string& name) const { return body(name) != nullptr; }
    // The icon as a standalone SVG document, its shapes white on nothing (the drawing tints it), or empty
    // when the set lacks the name.
    std::string svg(const std::string& name) const;

    // The pinned set of this installation, read once on first use (an empty set when it is missing).
    static std::shared_ptr<const IconSet> shared();

private:
    const std::string* body(const std::string& name) const;

    std::map<std::string, std::string> bodies_;
    std::map<std::string, std::string> aliases_;  // another name of an icon: its parent's
    int width_ = 512, height_ = 512;
};

// Where the pinned set lies: beside the symbol library, in the assets folder's icons/node_modules.
std::string iconSetFile();

}  // namespace tv
