#pragma once
// Draws the display tree with SDL2's renderer onto the logical 800 x 600 stage. The renderer's logical size
// keeps the stage's aspect (letterboxed) and maps the window to stage units; shapes are drawn as
// anti-aliased triangles and text is rendered at the window's real pixel size, so both stay crisp at any
// window size. Rendered texts are kept in a bounded cache. Each frame walks the tree once into the list of
// what it paints (Paint.h): the frame's fingerprint is made of that list, and the window is drawn from it.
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
#include "platform/sdl/Paint.h"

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

    // What a frame shows now, bottom first: one walk of the display tree, from the topmost screen that hides
    // the whole stage, leaving out what an opaque cover of the whole view hides and what lies off the view.
    // The list stays as it is until the next call that makes one; it is made for the window's present size.
    const std::vector<Paint>& paint(Stage& stage);
    // A fingerprint of the list paint() makes now, and of the window's size. A frame whose fingerprint equals
    // the last drawn one's shows nothing new.
    uint64_t signature(Stage& stage);
    // Clears the window and draws the list last made (by paint(), signature() or paintPicture()). Does not
    // present.
    void drawPainted();
    // paint() and drawPainted() in one.
    void draw(Stage& stage);
    // What drawing `screen` alone shows: the view cleared to the stage colour, then the screen from its own
    // top-left corner wherever it stands on the stage, without a text caret.
    const std::vector<Paint>& paintPicture(const DisplayObject& screen);
    // paintPicture() and drawPainted() in one. Does not present.
    void drawPicture(const DisplayObject& screen);

    // The render device was reset: the textures it destroyed are dropped and made again when next drawn.
    void onRenderEvent(const SDL_Event& e);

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
    // opaque rectangle covers the whole view: nothing of theirs can show, so they are not painted.
    void findCover(const DisplayObject& o, const Xform& parent, std::size_t& n);
    void coverFrom(const DisplayObject& root, bool whole, std::size_t first);

    // The list: one walk of the tree, each object's own drawing, then its children, then its text icons.
    void beginPaint();
    Paint& add(Paint::Kind kind, const DisplayObject* from, double x, double y, double w, double h);
    void paintObject(const DisplayObject& o, const Xform& parent, const DisplayObject* focus);
    void paintLook(const DisplayObject& o, const Xform& t);
    void paintTextIcons(const DisplayObject& o, const Xform& t);
    const std::string* textIcon(const DisplayObject& o, const TextIcon& ti, std::string& key) const;
    void paintCount(const DisplayObject& o, const Xform& t);
    // An icon fitted into the box (x, y, w, h) in stage units, keeping its square; false when it cannot be.
    bool paintIcon(const DisplayObject* from, const std::string& name, double x, double y, double w, double h,
                   uint32_t colour, double alpha, const std::string& user);
    bool paintIconIn(const DisplayObject& o, const std::string& name, const PicBox& b, const Xform& t, uint32_t colour,
                     double alpha, const std::string& user);
    void paintGradient(const DisplayObject& o, double x, double y, double w, double h, uint32_t top, uint32_t low,
                       double alpha);
    // The object's label centred on the box (0, 0, w, h) placed by t, at `size` in the object's units.
    void paintLabel(const DisplayObject& o, double w, double h, double size, const Xform& t);
    void paintField(const DisplayObject& o, const Xform& t, bool focused);
    // A filled and/or outlined shape on the stage box (x, y, w, h), in stage units.
    void paintShape(const DisplayObject* from, Look::Shape s, double x, double y, double w, double h, double radius,
                    uint32_t fill, double fillAlpha, uint32_t line, double lineWidth, double lineAlpha);
    bool onStage(double x, double y, double w, double h) const;
    // The box (x, y, w, h) of an object's own units, placed by t on the view with its size made positive,
    // and its outline's width there; false when neither reaches the view.
    struct Box {
        double x, y, w, h, lw;
    };
    bool place(const Xform& t, double x, double y, double w, double h, double lineWidth, Box& b) const;

    // Drawing the list.
    void drawShape(const Paint& p);
    void drawGradient(const Paint& p);
    void drawIcon(const Paint& p);
    void drawText(const Paint& p);
    void drawCount(const Paint& p);
    void outline(Look::Shape s, double x, double y, double w, double h, double radius, double d,
                 std::vector<SDL_FPoint>& out) const;
    void fan(const std::vector<SDL_FPoint>& loop, SDL_Color c);
    void ring(const std::vector<SDL_FPoint>& a, const std::vector<SDL_FPoint>& b, SDL_Color ca, SDL_Color cb);
    void flush();

    // The icon's texture at that side in pixels, made when missing; none when it cannot be drawn.
    SDL_Texture* iconTexture(const std::string& name, int px, const std::string& user);
    const TextTex* text(const std::string& s, int px, uint32_t colour, int wrap, int align);
    TTF_Font* font(int px);
    void trimCache();
    void dropTextures();

    SDL_Renderer* r_;
    double viewW_, viewH_;  // the logical size drawn on, in stage units
    double scale_ = 1;      // window pixels per stage unit
    double offX_ = 0, offY_ = 0;  // the letterbox's margin, in stage units
    std::size_t seq_ = 0, hidden_ = 0;  // the object being painted, in drawing order; see findCover
    std::vector<Paint> painted_;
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
