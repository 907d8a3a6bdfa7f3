/*
 * Flattens the display tree into a list of paints, bottom first, and draws that list through SDL.
 * Building the list also finds the topmost cover, so that what lies hidden beneath it is left out,
 * and makes the text and icon textures it has to measure or check. The fingerprint hashes the
 * list, while drawing turns shapes into triangles gathered in one batch and copies text and icons
 * from cached textures. The batch is flushed before each copy, which keeps the list's order on
 * screen. Textures may be dropped at any point between the two passes, since drawing asks the
 * caches again.
 */
#include "platform/sdl/SdlRenderer.h"

#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <tuple>

#include "platform/DebugLog.h"
#include "platform/SymbolLibrary.h"

namespace tv {
namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double Gutter = 2;        // a text field's inner margin, in its own units
constexpr int MaxTextPx = 512;      // larger text is not worth a texture
constexpr std::size_t MaxFonts = 32;
constexpr Uint32 CaretBlinkMs = 530;

// Tried in order, and the first that opens serves every text: the bold face is used only when the
// regular one is missing or unreadable.
const char* const FontFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
};

SDL_Color rgba(uint32_t rgb, double a) {
    // Written as a negated test so that NaN also becomes 0. An alpha of 0.5 gives lround(127.5),
    // which is 128.
    if (!(a > 0)) a = 0;
    if (a > 1) a = 1;
    return SDL_Color{static_cast<Uint8>((rgb >> 16) & 0xFF), static_cast<Uint8>((rgb >> 8) & 0xFF),
                     static_cast<Uint8>(rgb & 0xFF), static_cast<Uint8>(std::lround(a * 255))};
}

// Keeps the RGB so that a soft rim fades in alpha alone; fading to a black with no alpha would
// darken the edge on its way out.
SDL_Color clear(SDL_Color c) { return SDL_Color{c.r, c.g, c.b, 0}; }

// A box given by a corner and a signed extent, as a corner and a positive extent.
void normalise(double& x, double& w) {
    // A corner at 10 with extent -4 becomes a corner at 6 with extent 4. Mirrored objects
    // (negative scale) reach the drawing code through this.
    if (w < 0) {
        x += w;
        w = -w;
    }
}

// Whether an object of that symbol lies below `o`, at most `depth` levels down.
bool holds(const DisplayObject& o, const std::string& symbol, int depth) {
    for (const auto& k : o.children())
        if (k->symbol == symbol || (depth > 1 && holds(*k, symbol, depth - 1))) return true;
    return false;
}

}  // namespace

bool SdlRenderer::TextKey::operator<(const TextKey& o) const {
    // The numbers are compared before the string, so most unequal keys are told apart without
    // reading the text.
    return std::tie(px, wrap, align, colour, text) < std::tie(o.px, o.wrap, o.align, o.colour, o.text);
}

SdlRenderer::SdlRenderer(SDL_Renderer* renderer, int viewW, int viewH, std::shared_ptr<const IconSet> icons)
    : r_(renderer), viewW_(viewW), viewH_(viewH), set_(icons ? std::move(icons) : IconSet::shared()) {
    // SDL now scales and letterboxes the view into the window by itself; beginPaint reads back the
    // scale and margin it chose.
    SDL_RenderSetLogicalSize(r_, viewW, viewH);
    // Geometry without a texture uses the renderer's blend mode, so faded fills and the soft rims
    // of shapes depend on this line.
    SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_BLEND);
    if (TTF_Init() != 0) {
        debugLog(std::string("text: SDL_ttf failed to start (") + TTF_GetError() + "); no text is drawn");
        return;
    }
    ttfInit_ = true;
    for (const char* path : FontFiles) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            debugLog(std::string("text: font ") + path + " not found");
            continue;
        }
        // The font's bytes stay in memory for the life of the renderer: every size opened later
        // reads from this same buffer, so it must not change while a font is open.
        fontData_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // Opening one size is the test that the bytes are a usable font; that size stays in the
        // cache.
        if (!fontData_.empty() && font(14)) return;
        debugLog(std::string("text: font ") + path + " cannot be read");
        fontData_.clear();
    }
    debugLog("text: no usable font (install the fonts-dejavu-core package); the stage is drawn without text");
}

SdlRenderer::~SdlRenderer() {
    // Order matters: the textures need the renderer still alive, and the fonts must be closed
    // before TTF_Quit.
    dropTextures();
    for (auto& [px, f] : fonts_) TTF_CloseFont(f);
    if (ttfInit_) TTF_Quit();
}

void SdlRenderer::onRenderEvent(const SDL_Event& e) {
    // A device reset destroys every texture; a targets reset only those drawn into, and none of ours is one.
    if (e.type == SDL_RENDER_DEVICE_RESET) dropTextures();
}

// Leaves every pointer handed out by text() or iconTexture() dangling. The paint list holds names,
// sizes and colours instead of textures, so it can still be drawn afterwards and its textures are
// made anew.
void SdlRenderer::dropTextures() {
    for (auto& e : lru_)
        if (e.tex) SDL_DestroyTexture(e.tex);
    lru_.clear();
    byKey_.clear();
    cachedBytes_ = 0;
    for (auto& [key, tex] : icons_)
        if (tex) SDL_DestroyTexture(tex);
    icons_.clear();
}

// --- The list of what a frame paints ------------------------------------------------------------------

void SdlRenderer::beginPaint() {
    float sx = 1, sy = 1;
    SDL_RenderGetScale(r_, &sx, &sy);
    // Scale and margin are read for every list because a resized window changes them. The margin
    // comes in stage units: at scale 2 a margin of 100 pixels reads as 50, and add() turns it back
    // with (50 + 0) * 2.
    scale_ = sx > 0 ? sx : 1;
    SDL_Rect view{};
    SDL_RenderGetViewport(r_, &view);
    offX_ = view.x;
    offY_ = view.y;
    painted_.clear();
}

// The reference points into a vector that may grow on the next add(), so a caller must finish with
// it before adding another paint.
Paint& SdlRenderer::add(Paint::Kind kind, const DisplayObject* from, double x, double y, double w, double h) {
    Paint& p = painted_.emplace_back();
    p.kind = kind;
    p.from = from;
    p.rect = {x, y, w, h};
    p.pixels = {(offX_ + x) * scale_, (offY_ + y) * scale_, w * scale_, h * scale_};
    return p;
}

// The returned list belongs to the renderer and is overwritten by the next call that paints,
// signature() included.
const std::vector<Paint>& SdlRenderer::paint(Stage& stage) {
    beginPaint();
    DisplayPtr focus = stage.focus();
    const DisplayObject& root = stage.root();
    bool whole = false;
    const std::size_t first = firstScreen(root, whole);
    // Must come before the painting walk: it sets hidden_ and puts seq_ back to 0 for the count
    // that paintObject repeats.
    coverFrom(root, whole, first);
    if (whole) {
        paintShape(nullptr, Look::Shape::Rect, 0, 0, Stage::Width, Stage::Height, 0, StageColour, 1, 0, 0, 0);
        paintObject(root, Xform{}, focus.get());
    } else {
        // The first screen painted fills the whole stage, so neither the stage colour nor the root
        // itself is needed beneath it.
        const auto& kids = root.children();
        for (std::size_t i = first; i < kids.size(); ++i) paintObject(*kids[i], Xform{}, focus.get());
    }
    return painted_;
}

const std::vector<Paint>& SdlRenderer::paintPicture(const DisplayObject& screen) {
    beginPaint();
    paintShape(nullptr, Look::Shape::Rect, 0, 0, viewW_, viewH_, 0, StageColour, 1, 0, 0, 0);
    // No cover is looked for here; with hidden_ at 0 every object in the picture draws itself.
    seq_ = hidden_ = 0;
    Xform origin;
    // Cancels the screen's own position: a screen at x = 40 starts from -40 and lands at 0, the
    // picture's left edge.
    origin.x = -screen.x;
    origin.y = -screen.y;
    paintObject(screen, origin, nullptr);
    return painted_;
}

void SdlRenderer::draw(Stage& stage) {
    paint(stage);
    drawPainted();
}

void SdlRenderer::drawPicture(const DisplayObject& screen) {
    paintPicture(screen);
    drawPainted();
}

std::size_t SdlRenderer::firstScreen(const DisplayObject& root, bool& whole) {
    const auto& kids = root.children();
    // Screens stay in the tree when covered (the intro lies under everything for the whole run): drawing
    // starts at the topmost screen that hides the whole stage.
    std::size_t first = kids.size();
    // The children may be painted without the root only when the root neither moves, scales, fades
    // nor draws anything, because they are then placed from a plain Xform{}.
    bool plainRoot = root.visible && root.alpha >= 1 && root.x == 0 && root.y == 0 && root.scaleX == 1 &&
                     root.scaleY == 1 && root.look.shape == Look::Shape::None && root.graphics.empty() && !root.isText;
    if (plainRoot)
        while (first > 0 && !coversStage(*kids[first - 1])) --first;
    whole = !plainRoot || first == 0;
    return whole ? 0 : first - 1;
}

// Runs the search over the same starting objects that paint() will walk, so that the numbers given
// here match those counted there.
void SdlRenderer::coverFrom(const DisplayObject& root, bool whole, std::size_t first) {
    std::size_t n = 0;
    hidden_ = 0;
    if (whole) {
        findCover(root, Xform{}, n);
    } else {
        const auto& kids = root.children();
        for (std::size_t i = first; i < kids.size(); ++i) findCover(*kids[i], Xform{}, n);
    }
    seq_ = 0;
}

// Numbers the objects in drawing order, parent before children, and notes the number of each one
// that fills the view. A later match replaces an earlier one, so hidden_ ends as the topmost
// cover. The count skips exactly what paintObject skips, since both return on the same transform()
// result before counting; changing one walk alone would hide the wrong objects.
void SdlRenderer::findCover(const DisplayObject& o, const Xform& p, std::size_t& n) {
    Xform t;
    if (!transform(o, p, t)) return;
    const Look& l = o.look;
    // Round corners and ellipses leave parts of the view free, so only a plain Rect at full alpha
    // counts.
    if (l.shape == Look::Shape::Rect && l.fillAlpha >= 1 && t.alpha >= 1) {
        double x = t.x, y = t.y, w = l.w * t.sx, h = l.h * t.sy;
        normalise(x, w);
        normalise(y, h);
        if (x <= 0 && y <= 0 && x + w >= viewW_ && y + h >= viewH_) hidden_ = n;
    }
    ++n;
    for (const auto& k : o.children()) findCover(*k, t, n);
}

// FNV-1a over 64-bit words: a change of any one value always changes the fingerprint.
struct SdlRenderer::Sig {
    uint64_t h = 1469598103934665603ULL;
    void word(uint64_t v) {
        h ^= v;
        h *= 1099511628211ULL;
    }
    // Hashes the bits and not the value, so 0.0 and -0.0 count as different.
    void put(double v) { word(std::bit_cast<uint64_t>(v)); }
    // Callers wrap ints and colours in int64_t because a plain int would be ambiguous between this
    // overload and the one for double.
    void put(int64_t v) { word(static_cast<uint64_t>(v)); }
    void put(const std::string& s) {
        // The length goes in first, so that "ab" differs from "ab" followed by a zero byte,
        // although both leave the same padded last word.
        word(s.size());
        std::size_t i = 0;
        for (; i + 8 <= s.size(); i += 8) {
            uint64_t v;
            std::memcpy(&v, s.data() + i, 8);
            word(v);
        }
        // Starts at zero so that the bytes past the end are fixed: an 11-character string gives
        // one full word and a last one with 3 characters and 5 zeros.
        uint64_t rest = 0;
        std::memcpy(&rest, s.data() + i, s.size() - i);
        word(rest);
    }
    void put(const Paint::Rect& r) {
        for (double v : {r.x, r.y, r.w, r.h}) put(v);
    }
};

// Hashes the fields that the draw functions read for each kind. `box`, `textW`, `textH` and
// `opaque` are left out because no drawing depends on them; a field that drawing starts to read
// must be added here, or a change in it goes unnoticed.
uint64_t SdlRenderer::signature(Stage& stage) {
    paint(stage);
    Sig h;
    int w = 0, ht = 0;
    // The output size is included because the margins around the stage change with the window even
    // when the list stays the same.
    SDL_GetRendererOutputSize(r_, &w, &ht);
    for (double v : {scale_, offX_, offY_}) h.put(v);
    h.put(int64_t{w});
    h.put(int64_t{ht});
    for (const Paint& p : painted_) {
        h.put(int64_t{static_cast<int>(p.kind)});
        h.put(p.rect);
        h.put(int64_t{p.colour});
        h.put(int64_t{p.low});
        h.put(p.alpha);
        switch (p.kind) {
            case Paint::Kind::Fill:
            case Paint::Kind::Outline:
            case Paint::Kind::Caret:
                h.put(int64_t{static_cast<int>(p.shape)});
                h.put(p.radius);
                h.put(p.lineWidth);
                break;
            case Paint::Kind::Icon:
                h.put(p.icon);
                h.put(int64_t{p.side});
                break;
            case Paint::Kind::Label:
            case Paint::Kind::Field:
            case Paint::Kind::Count:
                h.put(p.text);
                for (int v : {p.fontPx, p.wrap, p.align, p.cut.x, p.cut.y, p.cut.w, p.cut.h}) h.put(int64_t{v});
                break;
            case Paint::Kind::Gradient: break;
        }
    }
    return h.h;
}

bool SdlRenderer::coversStage(const DisplayObject& o) {
    const Look& l = o.look;
    // Only positive scales are accepted, since the test takes x and y as the left and top edges
    // without normalising. A mirrored screen is merely not used as a starting point.
    return o.visible && o.alpha >= 1 && l.shape == Look::Shape::Rect && l.fillAlpha >= 1 && o.scaleX > 0 &&
           o.scaleY > 0 && o.x <= 0 && o.y <= 0 && o.x + l.w * o.scaleX >= Stage::Width &&
           o.y + l.h * o.scaleY >= Stage::Height;
}

bool SdlRenderer::onStage(double x, double y, double w, double h) const {
    // A box that only touches an edge is off the stage: one at x = -10 with width 10 ends at 0 and
    // is not painted.
    return x < viewW_ && y < viewH_ && x + w > 0 && y + h > 0;
}

// Gives the box in stage units and tells whether it can be seen; `b` is filled in either case. The
// line scales by the mean of both axes, so a width of 2 under scales 2 and 1 becomes 3.
bool SdlRenderer::place(const Xform& t, double x, double y, double w, double h, double lineWidth, Box& b) const {
    b = {t.x + x * t.sx, t.y + y * t.sy, w * t.sx, h * t.sy, lineWidth * (std::abs(t.sx) + std::abs(t.sy)) / 2};
    normalise(b.x, b.w);
    normalise(b.y, b.h);
    // The box is widened by the full line width, though an outline reaches only half of it
    // outward, which leaves room for the soft rim too.
    return onStage(b.x - b.lw, b.y - b.lw, b.w + 2 * b.lw, b.h + 2 * b.lw);
}

// Combines an object's placing with its parent's: under a parent at 100 with scale 2, a child at
// 10 lands at 120, and two alphas of 0.5 make 0.25. False drops the object with everything below
// it. A zero scale also gives false, and the text code relies on that when it divides by a scale.
bool SdlRenderer::transform(const DisplayObject& o, const Xform& p, Xform& t) {
    if (!o.visible) return false;
    t.alpha = p.alpha * o.alpha;
    if (!(t.alpha > 0)) return false;
    t.x = p.x + o.x * p.sx;
    t.y = p.y + o.y * p.sy;
    t.sx = p.sx * o.scaleX;
    t.sy = p.sy * o.scaleY;
    return t.sx != 0 && t.sy != 0;
}

void SdlRenderer::paintObject(const DisplayObject& o, const Xform& p, const DisplayObject* focus) {
    Xform t;
    if (!transform(o, p, t)) return;
    // Under the cover its own drawing cannot show; its text icons come after its children, over it.
    if (seq_++ >= hidden_) {
        if (o.look.shape != Look::Shape::None) paintLook(o, t);
        for (const DrawnRect& g : o.graphics) {
            Box b;
            if (place(t, g.x, g.y, g.w, g.h, g.lineWidth, b))
                paintShape(&o, Look::Shape::Rect, b.x, b.y, b.w, b.h, 0, g.fill, t.alpha, g.line, b.lw, t.alpha);
        }
        if (o.isText) paintField(o, t, focus == &o);
    }
    for (const auto& k : o.children()) paintObject(*k, t, focus);
    if (!o.look.textIcons.empty()) paintTextIcons(o, t);
}

// Adds the parts from the bottom up: ground and outline, decor, then the icon or the label or
// both, and the count on top.
void SdlRenderer::paintLook(const DisplayObject& o, const Xform& t) {
    const Look& look = o.look;
    Box b;
    if (!place(t, 0, 0, look.w, look.h, look.lineWidth, b)) return;
    const double x = b.x, y = b.y, w = b.w, h = b.h, lw = b.lw;
    double radius = 0;
    // A quarter of the shorter side, at most 10, then scaled: a 60 by 20 look gets 5 and a 120 by
    // 80 one gets 10. The smaller scale is used, so an uneven stretch does not overfill the
    // corners.
    if (look.shape == Look::Shape::RoundRect)
        radius = std::min(10.0, std::min(look.w, look.h) / 4) * std::min(std::abs(t.sx), std::abs(t.sy));
    if (look.scene && look.fillAlpha > 0) {
        const Scene& sc = *look.scene;
        // With a height of 100 and a horizon of 0.6, the sky takes the upper 60 and the ground the
        // lower 40.
        double sky = h * sc.horizon;
        paintGradient(o, x, y, w, sky, sc.skyTop, sc.skyLow, look.fillAlpha * t.alpha);
        paintGradient(o, x, y + sky, w, h - sky, sc.ground, sc.groundLow, look.fillAlpha * t.alpha);
        // The fill alpha of 0 adds no fill, so only the outline goes over the two bands.
        paintShape(&o, look.shape, x, y, w, h, radius, 0, 0, look.line, lw, t.alpha);
    } else {
        paintShape(&o, look.shape, x, y, w, h, radius, look.fill, look.fillAlpha * t.alpha, look.line, lw, t.alpha);
    }
    for (const IconPlace& d : look.decor) paintIconIn(o, d.icon, d.box, t, d.color, d.alpha * t.alpha, o.symbol);
    bool pictured = false;
    if (!look.icon.empty()) {
        PicBox ib = look.iconBox;
        if (!ib.given()) {  // the shape, inset by a sixth of its smaller side
            // A 60 by 90 shape gives an inset of 10 and a box of 40 by 70, in which paintIcon
            // centres a square of 40.
            double inset = std::min(look.w, look.h) / 6;
            ib = PicBox{inset, inset, look.w - 2 * inset, look.h - 2 * inset};
        }
        pictured = paintIconIn(o, look.icon, ib, t, look.iconColor, t.alpha, o.symbol);
    }
    // An icon that is unknown, or too small to draw at this scale, leaves `pictured` false, and
    // the label then takes the middle of the whole shape.
    if (!pictured) {
        paintLabel(o, look.w, look.h, look.labelSize, t);
    } else if (look.labelBox.given()) {
        // The label centred in its own place beside the icon, made smaller to fit it.
        double size = look.labelSize;
        // The label is rendered once at full size to measure it. If it is 120 pixels wide with
        // room for 90, size 16 becomes 12. The size does not shrink below 7, so a very long label
        // may still run past its box.
        if (hasFont()) {
            double ts = std::abs(t.sy);
            int px = static_cast<int>(std::lround(look.labelSize * scale_ * ts));
            const TextTex* tt = px >= 3 && px <= MaxTextPx ? text(look.label, px, look.labelColor, 0, TTF_WRAPPED_ALIGN_CENTER) : nullptr;
            double room = (look.labelBox.w - 2) * scale_ * ts;
            if (tt && tt->w > room && tt->w > 0) size = std::max(7.0, look.labelSize * room / tt->w);
        }
        // paintLabel centres from the origin of the transform it is given, so the origin is moved
        // to the label box's corner.
        Xform lt = t;
        lt.x += look.labelBox.x * t.sx;
        lt.y += look.labelBox.y * t.sy;
        paintLabel(o, look.labelBox.w, look.labelBox.h, size, lt);
    }
    if (!look.count.expired()) paintCount(o, t);
}

bool SdlRenderer::paintIconIn(const DisplayObject& o, const std::string& name, const PicBox& b, const Xform& t,
                              uint32_t colour, double alpha, const std::string& user) {
    double x = t.x + b.x * t.sx, y = t.y + b.y * t.sy, w = b.w * t.sx, h = b.h * t.sy;
    normalise(x, w);
    normalise(y, h);
    return paintIcon(&o, name, x, y, w, h, colour, alpha, user);
}

// Returns false when nothing was added, which is how paintLook knows to fall back on the label.
bool SdlRenderer::paintIcon(const DisplayObject* from, const std::string& name, double x, double y, double w, double h,
                            uint32_t colour, double alpha, const std::string& user) {
    if (name.empty() || !(w > 0) || !(h > 0)) return false;
    double side = std::min(w, h);
    int px = static_cast<int>(std::lround(side * scale_));
    // The texture is made now and not at drawing time, because only then is it known whether the
    // icon exists.
    if (px < 2 || px > 2048 || !iconTexture(name, px, user)) return false;
    // Centres a square in the box: in one of 60 by 40 the side is 40 and the icon starts 10 to the
    // right.
    Paint& p = add(Paint::Kind::Icon, from, x + (w - side) / 2, y + (h - side) / 2, side, side);
    p.colour = colour;
    p.alpha = alpha;
    p.icon = name;
    p.side = px;
    return true;
}

// Failures are stored as null entries, so a missing or broken icon is not looked up and rendered
// again on every frame. The name and the pixel side make up the key: each size has its own
// rendering and stays sharp.
SDL_Texture* SdlRenderer::iconTexture(const std::string& name, int px, const std::string& user) {
    auto key = std::make_pair(name, px);
    auto found = icons_.find(key);
    if (found != icons_.end()) return found->second;
    // At the limit the whole cache goes at once, so a texture from an earlier call must not be
    // kept; drawing fetches each one just before it copies it.
    if (icons_.size() >= MaxCachedIcons) {
        for (auto& [k, tex] : icons_)
            if (tex) SDL_DestroyTexture(tex);
        icons_.clear();
    }
    SDL_Texture* tex = nullptr;
    std::string doc = set_->svg(name);
    if (doc.empty()) {
        // The set of reported names outlives the cache, so an icon is logged once however many
        // sizes are asked for.
        if (reported_.insert(name).second)
            debugLog("pictures: no icon " + name + " in the icon set; " + (user.empty() ? "its place" : user) +
                     " is drawn as its labelled box");
    } else if (SDL_RWops* rw = SDL_RWFromConstMem(doc.data(), static_cast<int>(doc.size()))) {
        // The stream only points at the bytes of `doc`, which must live until the picture is
        // loaded; the loader does not close the stream.
        SDL_Surface* surf = IMG_LoadSizedSVG_RW(rw, px, px);
        SDL_RWclose(rw);
        if (surf) {
            tex = SDL_CreateTextureFromSurface(r_, surf);
            SDL_FreeSurface(surf);
        }
        if (tex) {
            SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
            SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
        } else if (reported_.insert(name).second) {
            debugLog("pictures: cannot draw icon " + name + ": " + IMG_GetError());
        }
    }
    icons_.emplace(key, tex);
    return tex;
}

void SdlRenderer::paintGradient(const DisplayObject& o, double x, double y, double w, double h, uint32_t top,
                                uint32_t low, double alpha) {
    // A horizon of 0 or 1 leaves one of a scene's bands without height, and that band is skipped.
    if (!(w > 0) || !(h > 0)) return;
    Paint& p = add(Paint::Kind::Gradient, &o, x, y, w, h);
    p.colour = top;
    p.low = low;
    p.alpha = alpha;
    p.opaque = alpha >= 1;
}

// The icon a text the game writes picks through the library's tables, or none; `key` gets the text looked up.
const std::string* SdlRenderer::textIcon(const DisplayObject& o, const TextIcon& ti, std::string& key) const {
    if (!library_) return nullptr;
    // The icon depends on a symbol being present among the object's children, their children or
    // one level further down.
    if (!ti.with.empty() && !holds(o, ti.with, 3)) return nullptr;
    DisplayPtr from = o.find(ti.text);
    if (!from || from->text.empty()) return nullptr;
    key = from->text;
    // With `after` ": " and `cut` " (", the text "Weapon: Axe (2)" gives the key "Axe". A mark
    // that is not found leaves the text as it is.
    if (!ti.after.empty())
        if (std::size_t at = key.find(ti.after); at != std::string::npos) key.erase(0, at + ti.after.size());
    if (!ti.cut.empty())
        if (std::size_t at = key.find(ti.cut); at != std::string::npos) key.erase(at);
    const std::string* name = library_->iconFor(ti.table, key);
    // The fallback is returned as a pointer to ti's own string, so it lives as long as the look
    // does.
    if (!name && !ti.otherwise.empty()) name = &ti.otherwise;
    return name;
}

// An icon picked by a text the game writes, through the library's tables.
void SdlRenderer::paintTextIcons(const DisplayObject& o, const Xform& t) {
    std::string key;
    // `key` is filled by textIcon before it is used here, where it serves only to name the place
    // in the log if the icon is missing.
    for (const TextIcon& ti : o.look.textIcons)
        if (const std::string* name = textIcon(o, ti, key))
            paintIconIn(o, *name, ti.box, t, ti.color, t.alpha, ti.table + " " + key);
}

// A stack's count in the lower right corner, light on a dark edge.
void SdlRenderer::paintCount(const DisplayObject& o, const Xform& t) {
    const Look& look = o.look;
    auto n = look.count.lock();
    // The count is held weakly: one whose owner has gone shows nothing, and neither does a count
    // of 1 or less.
    if (!n || *n <= 1 || !hasFont()) return;
    // A look 56 high gives a size of 16; one 20 high would give 5.7 and is raised to 9.
    int px = static_cast<int>(std::lround(std::max(9.0, look.h / 3.5) * scale_ * std::abs(t.sy)));
    if (px < 3 || px > MaxTextPx) return;
    std::string s = std::to_string(*n);
    // Only whether the dark rendering exists is kept, not its pointer, since the next text() call
    // may push that texture out of the cache.
    const bool edge = text(s, px, 0x000000, 0, TTF_WRAPPED_ALIGN_RIGHT)->tex != nullptr;
    const TextTex* tt = text(s, px, 0xFFFFFF, 0, TTF_WRAPPED_ALIGN_RIGHT);
    if (!tt->tex || !edge) return;
    double w = tt->w / scale_, h = tt->h / scale_;
    // The text's lower right corner sits 4 units in from the right edge and 2 up from the foot, so
    // longer numbers grow to the left.
    double rx = t.x + (look.w - 4) * t.sx, by = t.y + (look.h - 2) * t.sy;
    Paint& p = add(Paint::Kind::Count, &o, rx - w, by - h, w, h);
    p.colour = 0xFFFFFF;
    p.alpha = t.alpha;
    p.text = std::move(s);
    p.fontPx = px;
    p.align = TTF_WRAPPED_ALIGN_RIGHT;
    p.box = {t.x, t.y, look.w * t.sx, look.h * t.sy};
    normalise(p.box.x, p.box.w);
    normalise(p.box.y, p.box.h);
    p.textW = w;
    p.textH = h;
}

// Adds up to two paints, the fill before the outline so that the line lies on top. A caller that
// wants one alone passes 0 for the other's alpha or width.
void SdlRenderer::paintShape(const DisplayObject* from, Look::Shape s, double x, double y, double w, double h,
                             double radius, uint32_t fill, double fillAlpha, uint32_t line, double lineWidth,
                             double lineAlpha) {
    if (fillAlpha > 0 && w > 0 && h > 0) {
        Paint& p = add(Paint::Kind::Fill, from, x, y, w, h);
        p.shape = s;
        p.radius = radius;
        p.colour = fill;
        p.alpha = fillAlpha;
        p.opaque = fillAlpha >= 1;
    }
    if (lineWidth > 0 && lineAlpha > 0) {
        double a = lineAlpha, lw = lineWidth, px = 1 / scale_;
        if (lw < px) {  // thinner than a pixel: a pixel-wide line, fainter
            a *= lw / px;
            lw = px;
        }
        Paint& p = add(Paint::Kind::Outline, from, x, y, w, h);
        p.shape = s;
        p.radius = radius;
        p.colour = line;
        p.alpha = a;
        p.lineWidth = lw;
    }
}

void SdlRenderer::paintLabel(const DisplayObject& o, double bw, double bh, double size, const Xform& t) {
    const Look& look = o.look;
    if (look.label.empty() || !hasFont()) return;
    double ts = std::abs(t.sy);
    // The font size follows the vertical scale alone; a different horizontal scale is made up for
    // by stretching the finished texture.
    int px = static_cast<int>(std::lround(size * scale_ * ts));
    if (px < 3 || px > MaxTextPx) return;
    const TextTex* tt = text(look.label, px, look.labelColor, 0, TTF_WRAPPED_ALIGN_CENTER);
    if (!tt->tex) return;
    // Under scales 2 across and 1 down, the texture is drawn at twice its natural width and at its
    // natural height.
    double w = tt->w / scale_ * std::abs(t.sx) / ts, h = tt->h / scale_;
    double cx = t.x + bw * t.sx / 2, cy = t.y + bh * t.sy / 2;
    // The corner is rounded to a whole window pixel so that linear filtering does not blur the
    // letters: at scale 2, 10.3 becomes 21 pixels and so 10.5.
    Paint& p = add(Paint::Kind::Label, &o, std::round((cx - w / 2) * scale_) / scale_,
                   std::round((cy - h / 2) * scale_) / scale_, w, h);
    p.colour = look.labelColor;
    p.alpha = t.alpha;
    p.text = look.label;
    p.fontPx = px;
    p.align = TTF_WRAPPED_ALIGN_CENTER;
    p.box = {t.x, t.y, bw * t.sx, bh * t.sy};
    normalise(p.box.x, p.box.w);
    normalise(p.box.y, p.box.h);
    p.textW = w;
    p.textH = h;
}

// Adds the frame of a field being edited, then its text, then the caret. Each text step leaves
// behind in shownX, shownW and shownH what the caret needs to find its place.
void SdlRenderer::paintField(const DisplayObject& o, const Xform& t, bool focused) {
    double bx = t.x, by = t.y, bw = o.look.w * t.sx, bh = o.look.h * t.sy;
    normalise(bx, bw);
    normalise(by, bh);
    if (!onStage(bx - 1, by - 1, bw + 2, bh + 2)) return;
    double sx = std::abs(t.sx), sy = std::abs(t.sy);
    bool editing = focused && o.input;
    if (editing)  // a faint frame marks the field being typed into
        paintShape(&o, Look::Shape::Rect, bx, by, bw, bh, 0, 0, 0, o.textColor, 1 / scale_, t.alpha * 0.35);
    if (!hasFont()) return;

    int px = static_cast<int>(std::lround(o.textSize * scale_ * sy));
    if (px < 3 || px > MaxTextPx) return;
    double avail = std::max(0.0, (o.look.w - 2 * Gutter) * sx);  // stage units
    double x0 = bx + Gutter * sx, y0 = by + Gutter * sy;
    // The wrap width is in pixels of the rendering, whose size follows the vertical scale, so it
    // is multiplied by sy; the stretch widens the lines later. A field 204 wide at scale 2 wraps
    // at 400 pixels.
    int wrap = o.multiline ? std::max(1, static_cast<int>((o.look.w - 2 * Gutter) * sy * scale_)) : 0;
    int align = o.centred ? TTF_WRAPPED_ALIGN_CENTER : TTF_WRAPPED_ALIGN_LEFT;
    double stretch = sx / sy;  // a field scaled unevenly draws its text stretched alike

    // An empty field keeps these values, which put the caret in the middle when centred and at the
    // left margin otherwise.
    double shownX = o.centred ? x0 + avail / 2 : x0, shownW = 0, shownH = 0;
    const TextTex* tt = o.text.empty() ? nullptr : text(o.text, px, o.textColor, wrap, align);
    if (tt && tt->tex) {
        double w = tt->w / scale_ * stretch, h = tt->h / scale_;
        Paint::Cut src{0, 0, tt->w, tt->h};
        shownW = w;
        shownH = h;
        // Text wider than a one-line field, or taller than a multiline one, is cut at the field's edge.
        if (!o.multiline && w > avail) {
            // Turns the visible width back into texture pixels by undoing stretch and scale. With
            // 100 units of room at scale 2, 200 pixels of a 260-pixel text are kept; a centred
            // field starts at pixel 30 and loses both ends alike.
            src.w = std::max(1, static_cast<int>(avail / stretch * scale_));
            if (o.centred) src.x = (tt->w - src.w) / 2;
            shownW = avail;
        }
        // Only the upper margin is taken off, so a tall text may run down to the field's lower
        // edge.
        double maxH = bh - Gutter * sy;
        if (o.multiline && h > maxH && maxH > 0) {
            // Keeps the top of the text: the lines that do not fit at the foot are the ones cut.
            src.h = std::max(1, static_cast<int>(maxH * scale_));
            shownH = maxH;
        }
        shownX = o.centred ? x0 + (avail - shownW) / 2 : x0;
        Paint& p = add(Paint::Kind::Field, &o, std::round(shownX * scale_) / scale_, std::round(y0 * scale_) / scale_,
                       shownW, shownH);
        p.colour = o.textColor;
        p.alpha = t.alpha;
        p.text = o.text;
        p.fontPx = px;
        p.wrap = wrap;
        p.align = align;
        p.cut = src;
        p.box = {x0, y0, avail, maxH};
        p.textW = w;
        p.textH = h;
    }

    // The caret shows in the first 530 ms, is gone for the next 530, and so on. Being in the list
    // or not, it changes the fingerprint at each blink.
    if (!editing || (SDL_GetTicks() / CaretBlinkMs) % 2 != 0) return;
    TTF_Font* f = font(px);
    if (!f) return;
    double lineH = TTF_FontHeight(f) / scale_;
    double cx = shownX, cy = y0;
    if (!o.text.empty()) {
        // The caret stands at the end of the text, so only what follows the last line break is
        // measured. After a trailing break that is empty, and the caret goes to the start of a
        // line.
        std::size_t nl = o.text.rfind('\n');
        std::string last = nl == std::string::npos ? o.text : o.text.substr(nl + 1);
        int lw = 0, lh = 0;
        if (!last.empty()) TTF_SizeUTF8(f, last.c_str(), &lw, &lh);
        double lastW = lw / scale_ * stretch;
        if (o.multiline && lastW > avail) lastW = avail;  // a wrapped last line: its end, near enough
        // Centred lines share one middle, so the end of the last lies half its width to the right
        // of it: text shown at 20, 100 wide, with a last line of 60 puts the caret at 20 + 160 / 2
        // = 100.
        cx = o.centred ? shownX + (shownW + lastW) / 2 : shownX + lastW;
        cy = y0 + std::max(0.0, shownH - lineH);
        // A one-line text that is cut would place the caret outside the field; it stays at the
        // inner right edge.
        cx = std::min(cx, x0 + avail);
    }
    // One unit wide at text size 12 and 1.5 from size 18 up, but at least one window pixel so that
    // it cannot vanish.
    double caretW = std::max(1 / scale_, std::min(1.5, o.textSize / 12) * sx);
    const std::size_t before = painted_.size();
    paintShape(&o, Look::Shape::Rect, cx, cy, caretW, lineH, 0, o.textColor, t.alpha, 0, 0, 0);
    // paintShape may add nothing, so the length is compared before the last paint is renamed;
    // otherwise some earlier paint would turn into a caret.
    if (painted_.size() > before) painted_.back().kind = Paint::Kind::Caret;
}

// --- Drawing the list ---------------------------------------------------------------------------------

void SdlRenderer::drawPainted() {
    // The clear covers the whole window, the letterbox margins included, so they come out black.
    SDL_SetRenderDrawColor(r_, 0, 0, 0, 255);
    SDL_RenderClear(r_);
    for (const Paint& p : painted_) {
        switch (p.kind) {
            case Paint::Kind::Fill:
            case Paint::Kind::Outline:
            case Paint::Kind::Caret: drawShape(p); break;
            case Paint::Kind::Gradient: drawGradient(p); break;
            case Paint::Kind::Icon: drawIcon(p); break;
            case Paint::Kind::Label:
            case Paint::Kind::Field: drawText(p); break;
            case Paint::Kind::Count: drawCount(p); break;
        }
    }
    // Shapes added after the last text or icon are still waiting in the batch.
    flush();
}

void SdlRenderer::drawIcon(const Paint& p) {
    // Drawing reads nothing of the tree: the list may outlive the objects it names.
    SDL_Texture* tex = iconTexture(p.icon, p.side, std::string());
    if (!tex) return;
    // The batched shapes lie below this icon in the list; without the flush they would be drawn
    // later and cover it.
    flush();
    SDL_Color c = rgba(p.colour, p.alpha);
    // The modulation multiplies the picture's own colours, so white parts take the tint exactly
    // and darker parts stay darker. The texture is shared, so tint and alpha are set before each
    // copy.
    SDL_SetTextureColorMod(tex, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(tex, c.a);
    SDL_FRect dst{static_cast<float>(p.rect.x), static_cast<float>(p.rect.y), static_cast<float>(p.rect.w),
                  static_cast<float>(p.rect.h)};
    SDL_RenderCopyF(r_, tex, nullptr, &dst);
}

void SdlRenderer::drawText(const Paint& p) {
    // Painting used the same key, so this is normally found in the cache; after a texture drop it
    // is rendered again here.
    const TextTex* tt = text(p.text, p.fontPx, p.colour, p.wrap, p.align);
    if (!tt->tex) return;
    flush();
    SDL_FRect dst{static_cast<float>(p.rect.x), static_cast<float>(p.rect.y), static_cast<float>(p.rect.w),
                  static_cast<float>(p.rect.h)};
    SDL_Rect src{p.cut.x, p.cut.y, p.cut.w, p.cut.h};
    SDL_SetTextureAlphaMod(tt->tex, rgba(0, p.alpha).a);
    // Labels leave `cut` at zero, which means the whole texture; a field names the part that fits.
    SDL_RenderCopyF(r_, tt->tex, p.cut.w > 0 ? &src : nullptr, &dst);
}

void SdlRenderer::drawCount(const Paint& p) {
    flush();
    // The first pass draws the dark copy shifted right and down, by 1.1 units at scale 2, and the
    // second the light copy on top. Each pass fetches its texture just before using it, as the
    // other fetch may have evicted it.
    for (int i = 0; i < 2; ++i) {
        double off = i == 0 ? 1 / scale_ + 0.6 : 0;
        SDL_Texture* tex = text(p.text, p.fontPx, i == 0 ? 0x000000 : p.colour, 0, p.align)->tex;
        if (!tex) continue;
        SDL_FRect dst{static_cast<float>(p.rect.x + off), static_cast<float>(p.rect.y + off), static_cast<float>(p.rect.w),
                      static_cast<float>(p.rect.h)};
        SDL_SetTextureAlphaMod(tex, rgba(0, p.alpha).a);
        SDL_RenderCopyF(r_, tex, nullptr, &dst);
    }
}

void SdlRenderer::drawGradient(const Paint& p) {
    SDL_Color a = rgba(p.colour, p.alpha), b = rgba(p.low, p.alpha);
    // Indices count from the start of the whole batch, so each shape adds the number of vertices
    // already there.
    int base = static_cast<int>(verts_.size());
    float x0 = static_cast<float>(p.rect.x), y0 = static_cast<float>(p.rect.y),
          x1 = static_cast<float>(p.rect.x + p.rect.w), y1 = static_cast<float>(p.rect.y + p.rect.h);
    // The upper corners take one colour and the lower ones the other, and SDL blends between them.
    // The edges are hard, so two bands meeting at a horizon leave no see-through seam.
    verts_.push_back(SDL_Vertex{{x0, y0}, a, {0, 0}});
    verts_.push_back(SDL_Vertex{{x1, y0}, a, {0, 0}});
    verts_.push_back(SDL_Vertex{{x1, y1}, b, {0, 0}});
    verts_.push_back(SDL_Vertex{{x0, y1}, b, {0, 0}});
    idx_.insert(idx_.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

// --- Shapes -------------------------------------------------------------------------------------------
// A shape is its outline loop offset outward by d: the fill covers the loop half a window pixel inside the
// edge and fades to nothing half a pixel outside it; an outline is a band centred on the edge with the same
// soft rims. Loops of one shape always have the same number of points, so bands pair them point by point.

void SdlRenderer::outline(Look::Shape s, double x, double y, double w, double h, double radius, double d,
                          std::vector<SDL_FPoint>& out) const {
    out.clear();
    if (s == Look::Shape::Ellipse) {
        // The number of points depends on the size and scale but not on `d`, so that all loops of
        // one ellipse can be paired. One of 60 by 40 at scale 1 gets 52.
        int n = std::clamp(static_cast<int>(Pi * (w + h) / 2 * scale_ / 3), 24, 256);
        double cx = x + w / 2, cy = y + h / 2;
        double rx = std::max(0.0, w / 2 + d), ry = std::max(0.0, h / 2 + d);
        for (int i = 0; i < n; ++i) {
            double a = 2 * Pi * i / n;
            out.push_back(SDL_FPoint{static_cast<float>(cx + rx * std::cos(a)), static_cast<float>(cy + ry * std::sin(a))});
        }
        return;
    }
    double x0 = x - d, y0 = y - d, w0 = w + 2 * d, h0 = h + 2 * d;
    // An inward offset past the middle collapses the loop onto its centre line instead of turning
    // it inside out: x = 0, w = 1, d = -1 gives x0 = 0.5 and w0 = 0.
    if (w0 < 0) {
        x0 += w0 / 2;
        w0 = 0;
    }
    if (h0 < 0) {
        y0 += h0 / 2;
        h0 = 0;
    }
    bool round = s == Look::Shape::RoundRect && radius > 0;
    // Taken from the radius without `d`, again for equal point counts: a radius of 10 at scale 1
    // gives 6 steps, so 7 points a corner and 28 in all. A plain rectangle has one point a corner.
    int seg = round ? std::clamp(static_cast<int>(std::ceil(radius * scale_ / 3)) + 2, 3, 16) : 0;
    // The corner radius grows with the offset, so the loops run parallel round the corner; it is
    // kept within half the shorter side.
    double rr = round ? std::clamp(radius + d, 0.0, std::min(w0, h0) / 2) : 0;
    const double cx[4] = {x0 + rr, x0 + w0 - rr, x0 + w0 - rr, x0 + rr};
    const double cy[4] = {y0 + rr, y0 + rr, y0 + h0 - rr, y0 + h0 - rr};
    for (int c = 0; c < 4; ++c) {
        double start = Pi * (c + 2) / 2;  // left-top, top-right, right-bottom, bottom-left: clockwise on screen
        for (int k = 0; k <= seg; ++k) {
            double a = start + (seg ? Pi / 2 * k / seg : 0);
            out.push_back(SDL_FPoint{static_cast<float>(cx[c] + rr * std::cos(a)), static_cast<float>(cy[c] + rr * std::sin(a))});
        }
    }
}

// Fills a loop with triangles from the mean of its points, which lies inside because every shape
// made here is convex. A loop of 4 points adds 5 vertices and 12 indices.
void SdlRenderer::fan(const std::vector<SDL_FPoint>& loop, SDL_Color c) {
    if (loop.size() < 3) return;
    double mx = 0, my = 0;
    for (const auto& p : loop) {
        mx += p.x;
        my += p.y;
    }
    int base = static_cast<int>(verts_.size());
    int n = static_cast<int>(loop.size());
    verts_.push_back(SDL_Vertex{{static_cast<float>(mx / n), static_cast<float>(my / n)}, c, {0, 0}});
    for (const auto& p : loop) verts_.push_back(SDL_Vertex{p, c, {0, 0}});
    for (int i = 0; i < n; ++i) {
        idx_.push_back(base);
        idx_.push_back(base + 1 + i);
        idx_.push_back(base + 1 + (i + 1) % n);
    }
}

// Joins two loops into a band whose colour runs from `ca` on the first to `cb` on the second.
// Loops of different length cannot be paired and draw nothing.
void SdlRenderer::ring(const std::vector<SDL_FPoint>& a, const std::vector<SDL_FPoint>& b, SDL_Color ca, SDL_Color cb) {
    if (a.size() != b.size() || a.size() < 2) return;
    int base = static_cast<int>(verts_.size());
    int n = static_cast<int>(a.size());
    for (int i = 0; i < n; ++i) {
        verts_.push_back(SDL_Vertex{a[i], ca, {0, 0}});
        verts_.push_back(SDL_Vertex{b[i], cb, {0, 0}});
    }
    for (int i = 0; i < n; ++i) {
        // The two loops alternate in the array, so point i sits at 2i and 2i + 1; the modulo joins
        // the last pair to the first and closes the band.
        int a0 = base + 2 * i, b0 = a0 + 1, a1 = base + 2 * ((i + 1) % n), b1 = a1 + 1;
        idx_.insert(idx_.end(), {a0, b0, b1, a0, b1, a1});
    }
}


void SdlRenderer::drawShape(const Paint& p) {
    const double x = p.rect.x, y = p.rect.y, w = p.rect.w, h = p.rect.h, half = 1 / scale_ / 2;
    const SDL_Color c = rgba(p.colour, p.alpha);
    if (p.kind == Paint::Kind::Outline) {
        const double lw = p.lineWidth;
        outline(p.shape, x, y, w, h, p.radius, -lw / 2 - half, loopA_);
        outline(p.shape, x, y, w, h, p.radius, -lw / 2 + half, loopB_);
        outline(p.shape, x, y, w, h, p.radius, lw / 2 - half, loopC_);
        outline(p.shape, x, y, w, h, p.radius, lw / 2 + half, loopD_);
        ring(loopA_, loopB_, clear(c), c);
        ring(loopB_, loopC_, c, c);
        ring(loopC_, loopD_, c, clear(c));
    } else {
        outline(p.shape, x, y, w, h, p.radius, -half, loopA_);
        outline(p.shape, x, y, w, h, p.radius, half, loopB_);
        fan(loopA_, c);
        ring(loopA_, loopB_, c, clear(c));
    }
    // Bounds the batch in a frame with many shapes; flushing early does not change the order.
    if (verts_.size() > 60000) flush();
}

void SdlRenderer::flush() {
    if (!idx_.empty())
        SDL_RenderGeometry(r_, nullptr, verts_.data(), static_cast<int>(verts_.size()), idx_.data(),
                           static_cast<int>(idx_.size()));
    // Both arrays are emptied together, as the indices mean nothing without their vertices.
    verts_.clear();
    idx_.clear();
}

// --- Text ---------------------------------------------------------------------------------------------

TTF_Font* SdlRenderer::font(int px) {
    if (fontData_.empty()) return nullptr;
    auto it = fonts_.find(px);
    if (it != fonts_.end()) return it->second;
    if (fonts_.size() >= MaxFonts) {  // a window resized many times: start over
        for (auto& [size, f] : fonts_) TTF_CloseFont(f);
        // Every font handed out before is closed by now, so a caller must not keep one across
        // another call to font().
        fonts_.clear();
    }
    SDL_RWops* rw = SDL_RWFromConstMem(fontData_.data(), static_cast<int>(fontData_.size()));
    // The 1 hands the stream over to the font, which closes it; the bytes behind it stay in
    // fontData_.
    TTF_Font* f = rw ? TTF_OpenFontRW(rw, 1, px) : nullptr;
    if (!f) {
        debugLog("text: cannot open the font at " + std::to_string(px) + " px: " + TTF_GetError());
        return nullptr;
    }
    fonts_[px] = f;
    return f;
}

// The result is never null, but its `tex` is when the text could not be rendered, so callers test
// that. The pointer holds only until a later call evicts the entry.
const SdlRenderer::TextTex* SdlRenderer::text(const std::string& s, int px, uint32_t colour, int wrap, int align) {
    TextKey key{s, px, wrap, align, colour};
    auto found = byKey_.find(key);
    if (found != byKey_.end()) {
        // Splicing moves the entry to the front without copying it, so the iterators kept in
        // byKey_ stay valid.
        lru_.splice(lru_.begin(), lru_, found->second);
        return &*found->second;
    }
    TextTex e;
    e.key = key;
    if (TTF_Font* f = font(px)) {
        TTF_SetFontWrappedAlign(f, align);
        SDL_Color c = rgba(colour, 1);
        // A wrap width of 0 breaks the text at its own line breaks only.
        if (SDL_Surface* surf = TTF_RenderUTF8_Blended_Wrapped(f, s.c_str(), c, static_cast<Uint32>(wrap))) {
            e.tex = SDL_CreateTextureFromSurface(r_, surf);
            e.w = surf->w;
            e.h = surf->h;
            SDL_FreeSurface(surf);
            if (e.tex) {
                SDL_SetTextureBlendMode(e.tex, SDL_BLENDMODE_BLEND);
                SDL_SetTextureScaleMode(e.tex, SDL_ScaleModeLinear);
            }
        }
        // A text that cannot be drawn is remembered as such, so it is reported once, not every frame.
        if (!e.tex) debugLog("text: cannot draw \"" + s + "\": " + TTF_GetError());
    }
    // Four bytes a pixel: a text of 200 by 20 counts 16000. trimCache subtracts by the same
    // formula, so the two must change together.
    cachedBytes_ += static_cast<std::size_t>(e.w) * static_cast<std::size_t>(e.h) * 4;
    lru_.push_front(std::move(e));
    byKey_[key] = lru_.begin();
    trimCache();
    return &lru_.front();
}

void SdlRenderer::trimCache() {
    // Evicts from the back, the least recently used. One entry is always left, since the front is
    // the text about to be returned, even when it alone exceeds the byte limit.
    while (lru_.size() > 1 && (lru_.size() > MaxCachedTexts || cachedBytes_ > MaxCachedBytes)) {
        TextTex& old = lru_.back();
        if (old.tex) SDL_DestroyTexture(old.tex);
        cachedBytes_ -= static_cast<std::size_t>(old.w) * static_cast<std::size_t>(old.h) * 4;
        // The key is read from the entry itself, so the map is cleared of it before the entry
        // goes.
        byKey_.erase(old.key);
        lru_.pop_back();
    }
}

}  // namespace tv
