#pragma once
// Draws the display tree with SDL2's renderer onto the logical 800 x 600 stage. The renderer's logical size
// keeps the stage's aspect (letterboxed) and maps the window to stage units; shapes are drawn as
// anti-aliased triangles and text is rendered at the window's real pixel size, so both stay crisp at any
// window size. Rendered texts are kept in a bounded cache.
//
// Pictures come from the pinned icon set: each icon is rasterised by SDL2_image's SVG loader at the window
// pixel size its place needs, white, into a texture made once and kept (tinted when drawn), so a frame
// only copies textures. An icon the set lacks is logged once and its symbol is drawn as its labelled box.
#include <SDL.h>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/Display.h"
#include "platform/IconSet.h"

typedef struct _TTF_Font TTF_Font;

namespace tv {

class SymbolLibrary;

class SdlRenderer {
public:
    static constexpr std::size_t MaxCachedTexts = 512;
    static constexpr std::size_t MaxCachedBytes = 64u << 20;  // texture pixels, 4 bytes each
    static constexpr uint32_t StageColour = 0xFFFFFF;        // what shows before the screens cover it

    // Sets the renderer's logical size (the stage's, or a picture's) and loads the font (DejaVu Sans, else
    // DejaVu Sans Bold); a missing font is written to the debug log and the stage is then drawn without text.
    // `icons` is the set to draw pictures from (none: the installation's pinned set).
    explicit SdlRenderer(SDL_Renderer* renderer, int viewW = static_cast<int>(Stage::Width),
                         int viewH = static_cast<int>(Stage::Height), std::shared_ptr<const IconSet> icons = nullptr);
    ~SdlRenderer();
    SdlRenderer(const SdlRenderer&) = delete;
    SdlRenderer& operator=(const SdlRenderer&) = delete;

    bool hasFont() const { return !fontData_.empty(); }
    std::size_t cachedTexts() const { return lru_.size(); }
    std::size_t cachedIcons() const { return icons_.size(); }
    // The symbol library whose icon tables pick the pictures chosen by a text (the creatures beside their
    // bars); without one those pictures are left out.
    void useLibrary(const SymbolLibrary* library) { library_ = library; }

    // Clears the window and draws the stage, bottom first. Does not present.
    void draw(Stage& stage);
    // A fingerprint of what draw() would put on the window now: of every shape, rectangle, text and picture it
    // would draw, in order, with its place, and of the window's size. A frame whose fingerprint equals the last
    // drawn one's shows nothing new.
    uint64_t signature(Stage& stage);
    // Clears the view to the stage colour and draws `screen` alone, from its own top-left corner wherever it
    // stands on the stage, without a text caret. Does not present.
    void drawPicture(const DisplayObject& screen);

private:
    struct Xform {
        double x = 0, y = 0, sx = 1, sy = 1, alpha = 1;
    };
    struct TextKey {
        std::string text;
        int px, wrap, align;
        uint32_t colour;
        bool operator<(const TextKey& o) const;
    };
    struct TextTex {
        TextKey key;
        SDL_Texture* tex = nullptr;
        int w = 0, h = 0;
    };

    struct Sig;
    static bool coversStage(const DisplayObject& o);  // an opaque rectangle over the whole stage
    // The screens drawn: from the topmost one that hides the whole stage; none: the root itself.
    static std::size_t firstScreen(const DisplayObject& root, bool& whole);
    static bool transform(const DisplayObject& o, const Xform& parent, Xform& t);
    // Counts the objects in drawing order and notes in hidden_ how many come before the last one whose
    // opaque rectangle covers the whole view: nothing of theirs can show, so they are not drawn.
    void findCover(const DisplayObject& o, const Xform& parent, std::size_t& n);
    void coverFrom(const DisplayObject& root, bool whole, std::size_t first);
    void sign(const DisplayObject& o, const Xform& parent, const DisplayObject* focus, Sig& h);
    void signLook(const Look& look, const Xform& t, Sig& h);
    const std::string* textIcon(const DisplayObject& o, const TextIcon& ti, std::string& key) const;
    void drawObject(const DisplayObject& o, const Xform& parent, const DisplayObject* focus);
    void drawLook(const Look& look, const Xform& t, const std::string& symbol);
    void drawTextIcons(const DisplayObject& o, const Xform& t);
    void drawCount(const Look& look, const Xform& t);
    // An icon fitted into the box (x, y, w, h) in stage units, keeping its square; false when it cannot be.
    bool icon(const std::string& name, double x, double y, double w, double h, uint32_t colour, double alpha,
              const std::string& user);
    bool iconIn(const std::string& name, const PicBox& b, const Xform& t, uint32_t colour, double alpha,
                const std::string& user);
    void gradient(double x, double y, double w, double h, uint32_t top, uint32_t low, double alpha);
    void drawLabel(const Look& look, const Xform& t);
    void drawTextField(const DisplayObject& o, const Xform& t, bool focused);
    // A filled and/or outlined shape on the stage box (x, y, w, h), in stage units.
    void shape(Look::Shape s, double x, double y, double w, double h, double radius, uint32_t fill,
               double fillAlpha, uint32_t line, double lineWidth, double lineAlpha);
    void outline(Look::Shape s, double x, double y, double w, double h, double radius, double d,
                 std::vector<SDL_FPoint>& out) const;
    void fan(const std::vector<SDL_FPoint>& loop, SDL_Color c);
    void ring(const std::vector<SDL_FPoint>& a, const std::vector<SDL_FPoint>& b, SDL_Color ca, SDL_Color cb);
    void flush();
    bool onStage(double x, double y, double w, double h) const;
    // The box (x, y, w, h) of an object's own units, placed by t on the view with its size made positive,
    // and its outline's width there; false when neither reaches the view.
    struct Box {
        double x, y, w, h, lw;
    };
    bool place(const Xform& t, double x, double y, double w, double h, double lineWidth, Box& b) const;

    const TextTex* text(const std::string& s, int px, uint32_t colour, int wrap, int align);
    TTF_Font* font(int px);
    void trimCache();

    SDL_Renderer* r_;
    double viewW_, viewH_;  // the logical size drawn on, in stage units
    double scale_ = 1;      // window pixels per stage unit
    std::size_t seq_ = 0, hidden_ = 0;  // the object being drawn, in drawing order; see findCover
    std::vector<SDL_Vertex> verts_;
    std::vector<int> idx_;
    std::vector<SDL_FPoint> loopA_, loopB_, loopC_, loopD_;

    std::vector<unsigned char> fontData_;
    std::map<int, TTF_Font*> fonts_;
    std::list<TextTex> lru_;  // most recently used first
    std::map<TextKey, std::list<TextTex>::iterator> byKey_;
    std::size_t cachedBytes_ = 0;
    bool ttfInit_ = false;

    static constexpr std::size_t MaxCachedIcons = 1024;  // a window resized many times starts over
    std::shared_ptr<const IconSet> set_;
    const SymbolLibrary* library_ = nullptr;
    std::map<std::pair<std::string, int>, SDL_Texture*> icons_;  // by name and side; none: cannot be drawn
    std::set<std::string> reported_;                              // icons already logged as missing
};

}  // namespace tv
