/*
 * Saves byte buffers as files, measures how large a picture a screen needs and finds the user's
 * documents folder; the three share no state. Measuring walks the display tree from the leaves up:
 * a visible child is boxed in its own units, then placed in its parent's box by its position and
 * scale. The folder search tries its sources in turn and moves on when one gives no absolute path.
 */
#include "platform/Picture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

namespace tv {

bool DiskFileWriter::write(const std::string& path, const std::vector<unsigned char>& bytes) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path p(path);
    if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
    if (ec) return false;
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what is still buffered, so a full disk may show up only here; fail() has to
    // be read afterwards.
    out.close();
    return !out.fail();
}

namespace {

// Starts inside out, with x0 at +infinity and x1 at -infinity, so the first rectangle added sets
// all four edges and an untouched box reads as empty. A box of zero width or height is not empty.
struct Box {
    double x0 = std::numeric_limits<double>::infinity(), y0 = x0;
    double x1 = -x0, y1 = -x0;
    bool empty() const { return !(x1 >= x0 && y1 >= y0); }
    void add(double x, double y, double w, double h) {
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h)) return;
        // A mirrored child arrives with a negative width: x = 100 and w = -40 cover 60 to 100.
        double xa = std::min(x, x + w), xb = std::max(x, x + w);
        double ya = std::min(y, y + h), yb = std::max(y, y + h);
        x0 = std::min(x0, xa);
        y0 = std::min(y0, ya);
        x1 = std::max(x1, xb);
        y1 = std::max(y1, yb);
    }
};

// What `o` draws, in its own units.
void extent(const DisplayObject& o, Box& b) {
    if ((o.look.shape != Look::Shape::None || o.isText) && (o.look.w != 0 || o.look.h != 0))
        b.add(0, 0, o.look.w, o.look.h);
    for (const DrawnRect& g : o.graphics) b.add(g.x, g.y, g.w, g.h);
    for (const DisplayPtr& k : o.children()) {
        if (!k->visible) continue;
        Box kb;
        extent(*k, kb);
        if (kb.empty()) continue;
        b.add(k->x + kb.x0 * k->scaleX, k->y + kb.y0 * k->scaleY, (kb.x1 - kb.x0) * k->scaleX,
              (kb.y1 - kb.y0) * k->scaleY);
    }
}

int side(double reach) {
    // Written as a negation so that NaN also gives 1. The cap is tested before the cast, because
    // an int could not hold a huge reach.
    if (!(reach > 1)) return 1;
    if (reach >= MaxPictureSide) return MaxPictureSide;
    return static_cast<int>(std::ceil(reach));
}

std::string withoutTrailingSlash(std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

}  // namespace

PictureSize drawnSize(const DisplayObject& screen) {
    Box b;
    extent(screen, b);
    if (b.empty()) return {1, 1};
    // extent leaves out the screen's own scale, so it is applied here; abs keeps a mirrored screen
    // from shrinking to 1.
    return {side(b.x1 * std::abs(screen.scaleX)), side(b.y1 * std::abs(screen.scaleY))};
}

std::string xdgDocumentsFolder(const std::function<const char*(const char*)>& env,
                               const std::function<bool(const std::string&, std::string&)>& readFile) {
    const char* homeVar = env("HOME");
    std::string home = homeVar && *homeVar == '/' ? withoutTrailingSlash(homeVar) : std::string();
    // "$HOME/..." or an absolute path, as user-dirs.dirs writes them; anything else is not a folder.
    auto resolve = [&](std::string v) -> std::string {
        // With the home folder /home/a, $HOME/Docs becomes /home/a/Docs. An empty result means the
        // value is unusable and sends the search on to its next source.
        if (v.rfind("$HOME", 0) == 0) {
            if (home.empty()) return {};
            v = home + v.substr(5);
        }
        if (v.empty() || v[0] != '/') return {};
        return withoutTrailingSlash(v);
    };
    if (const char* d = env("XDG_DOCUMENTS_DIR"); d && *d) {
        std::string r = resolve(d);
        if (!r.empty()) return r;
    }
    std::string config;
    if (const char* c = env("XDG_CONFIG_HOME"); c && *c == '/') config = withoutTrailingSlash(c);
    else if (!home.empty()) config = home + "/.config";
    std::string text;
    if (!config.empty() && readFile(config + "/user-dirs.dirs", text)) {
        std::istringstream in(text);
        std::string line;
        const std::string key = "XDG_DOCUMENTS_DIR=";
        while (std::getline(in, line)) {
            std::size_t start = line.find_first_not_of(" \t");
            if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
            std::string v = line.substr(start + key.size());
            while (!v.empty() && (v.back() == '\r' || v.back() == ' ' || v.back() == '\t')) v.pop_back();
            // Trailing blanks and a carriage return must be gone by now, or the closing quote
            // would not be the last character; both quotes would then stay and resolve would
            // refuse the value for not starting with a slash.
            if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
            std::string r = resolve(v);
            if (!r.empty()) return r;
        }
    }
    return home.empty() ? std::string() : home + "/Documents";
}

std::string xdgDocumentsFolder() {
    return xdgDocumentsFolder([](const char* name) { return std::getenv(name); },
                              [](const std::string& path, std::string& out) {
                                  std::ifstream in(path, std::ios::binary);
                                  if (!in) return false;
                                  std::ostringstream ss;
                                  ss << in.rdbuf();
                                  out = ss.str();
                                  return true;
                              });
}

}  // namespace tv
