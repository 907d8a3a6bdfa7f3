#pragma once
// The display tree: every screen, panel, button, bar, icon and text field of the game is a DisplayObject
// made by symbol name from the symbol library and reached through its named children. Positions are in
// units of the logical 800 x 600 stage. The tree knows nothing of SDL; the app draws it and feeds it input.
#include <any>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tv {

class DisplayObject;
using DisplayPtr = std::shared_ptr<DisplayObject>;

// A box in a symbol's own units, from its top-left corner. An empty one (w or h 0) means "not given".
struct PicBox {
    double x = 0, y = 0, w = 0, h = 0;
    bool given() const { return w > 0 && h > 0; }
};

// An icon of the pinned icon set (by its name in the set) drawn in a box, tinted.
struct IconPlace {
    std::string icon;
    PicBox box;
    uint32_t color = 0xFFFFFF;
    double alpha = 1;
};

// An icon chosen by a text the game writes: the text of the child at path `text`, from after `after` and
// up to `cut` when those are in it, looked up in the symbol library's icon table `table`; a text the table
// lacks shows `otherwise` when that is given. With `with` given, only an object that holds an object of that
// symbol (within three levels) shows it.
struct TextIcon {
    std::string text, after, cut, table, with, otherwise;
    PicBox box;
    uint32_t color = 0xFFFFFF;
};

// A landscape in place of a flat fill: the sky fading down to the horizon, the ground below it, fading too.
struct Scene {
    uint32_t skyTop = 0, skyLow = 0, ground = 0, groundLow = 0;
    double horizon = 0.6;  // the share of the height above the ground
};

// What a symbol looks like: a filled shape with an outline and an optional centred label. Pictures the
// game leaves to us are drawn from these; the picture fields below are drawing only (the headless platform
// and the game never read them).
struct Look {
    enum class Shape { None, Rect, RoundRect, Ellipse };
    Shape shape = Shape::None;
    double w = 0, h = 0;
    uint32_t fill = 0x000000;   // RGB
    double fillAlpha = 1;       // 0 draws no fill
    uint32_t line = 0x000000;
    double lineWidth = 0;       // 0 draws no outline
    std::string label;          // drawn centred on the shape
    double labelSize = 14;
    uint32_t labelColor = 0xFFFFFF;

    // Pictures. `icon` is drawn on the shape in `iconBox` (the shape inset when not given) in place of the
    // label, which then shows only when `labelBox` gives it a place; an icon the set lacks leaves the
    // labelled box as it is. `decor` are further icons on the shape, `scene` a landscape under them all.
    std::string icon;
    uint32_t iconColor = 0xFFFFFF;
    PicBox iconBox, labelBox;
    std::vector<IconPlace> decor;
    std::vector<TextIcon> textIcons;
    std::shared_ptr<const Scene> scene;
    std::weak_ptr<const int32_t> count;  // a stack's count, shown in the corner when above 1
};

// A rectangle drawn straight into an object's own graphics (the load progress bar).
struct DrawnRect {
    double x, y, w, h;
    uint32_t fill, line;
    double lineWidth;
};

enum class PointerType { Press, Release, Over, Out, DoubleClick };  // five kinds: see DisplayObject::handlers_

struct PointerEvent {
    PointerType type;
    double stageX = 0, stageY = 0;  // where the pointer is on the stage
    double localX = 0, localY = 0;  // the same point in the listening object's own units
    DisplayObject* target = nullptr;         // the topmost object under the pointer
    DisplayObject* currentTarget = nullptr;  // the object whose handler runs
};

using PointerHandler = std::function<void(const PointerEvent&)>;

class DisplayObject : public std::enable_shared_from_this<DisplayObject> {
public:
    std::string name;    // instance name, by which a parent finds it
    std::string symbol;  // the library symbol it was made from
    double x = 0, y = 0, scaleX = 1, scaleY = 1, alpha = 1;
    bool visible = true;
    Look look;
    std::vector<DrawnRect> graphics;

    // Text fields.
    bool isText = false;
    std::string text;
    uint32_t textColor = 0xFFFFFF;
    double textSize = 14;
    bool input = false;       // the player can type into it while it has the focus
    bool multiline = false;
    bool centred = false;

    bool doubleClickEnabled = false;

    DisplayObject() = default;
    // A copy would share the children without being their parent.
    DisplayObject(const DisplayObject&) = delete;
    DisplayObject& operator=(const DisplayObject&) = delete;
    // Children that outlive it (an item keeps its picture after the panel that showed it is dropped) are
    // left without a parent, never pointing at freed memory.
    virtual ~DisplayObject();

    // Children, bottom first.
    const std::vector<DisplayPtr>& children() const { return kids_; }
    void reserveChildren(std::size_t n) { kids_.reserve(n); }  // room for n children, made at once
    DisplayObject* parent() const { return parent_; }
    void addChild(const DisplayPtr& c);               // on top; moves it from any earlier parent
    void addChildAt(const DisplayPtr& c, std::size_t index);
    void removeChild(const DisplayPtr& c);             // not a child: nothing happens
    void removeChild(DisplayObject* c);
    void setChildIndex(const DisplayPtr& c, std::size_t index);
    bool contains(const DisplayObject* c) const;       // c is this object or below it
    int childIndex(const DisplayObject* c) const;      // -1 when not a child

    // The first direct child of that name, or none.
    DisplayPtr child(const std::string& childName) const;
    // A path of names below this object ("c1s", "bar/val"), or none.
    DisplayPtr find(const std::string& path) const;
    // Like child(), but a missing child is reported in the debug log and answered with a detached empty
    // object, so that a symbol drawn without a control the game names never crashes the game.
    DisplayObject& at(const std::string& childName);

    // Pointer handlers: one per kind; wiring a kind again replaces the earlier handler.
    void on(PointerType type, PointerHandler h);
    void off(PointerType type);
    bool listens(PointerType type) const;
    void dispatch(const PointerEvent& e);  // runs this object's handler of e.type, if any

    // Dynamic values the game hangs on symbols (a bar's fill `val`, a trip's `time` and `timeMax`, a
    // panel's `item1`...). An absent value or one of another type reads as none.
    std::map<std::string, std::any> props;
    template <class T>
    T* prop(const std::string& key) {
        auto it = props.find(key);
        return it == props.end() ? nullptr : std::any_cast<T>(&it->second);
    }
    double num(const std::string& key, double dflt = 0) {
        auto* v = prop<double>(key);
        return v ? *v : dflt;
    }
    DisplayPtr obj(const std::string& key) {
        auto* v = prop<DisplayPtr>(key);
        return v ? *v : nullptr;
    }

    // Stage position of a local point, and back; through every ancestor's position and scale.
    void localToStage(double lx, double ly, double& sx, double& sy) const;
    void stageToLocal(double sx, double sy, double& lx, double& ly) const;
    // Visible here and in every ancestor.
    bool shownOnStage() const;

private:
    std::vector<DisplayPtr> kids_;
    DisplayObject* parent_ = nullptr;
    // One place per kind of pointer event, with a mark per kind wired: pictures are wired at every loot.
    std::array<PointerHandler, 5> handlers_;
    uint8_t wired_ = 0;
    static uint8_t bit(PointerType t) { return static_cast<uint8_t>(1u << static_cast<unsigned>(t)); }
};

// Key codes as the game reads them.
namespace Key {
inline constexpr int Control = 17;
inline constexpr int C = 67;  // with the control key: copy
inline constexpr int V = 86;  // with the control key: paste
inline constexpr int Back = 0x01000016;  // the device's back key; no desktop key maps to it
}  // namespace Key

struct KeyEvent {
    int keyCode = 0;
};

// The top-level display with its focus, its keys, its frame event and the app's lifecycle notices.
// Input reaches it from the app (or a test) as stage positions; it finds the object under the pointer.
class Stage {
public:
    static constexpr double Width = 800, Height = 600;

    Stage();
    DisplayObject& root() { return *root_; }
    const DisplayPtr& rootPtr() const { return root_; }

    // Keyboard focus: a text field, or none for the top-level display itself.
    DisplayPtr focus() const { return focus_.lock(); }
    void setFocus(const DisplayPtr& f) { focus_ = f; }

    // Handlers the game registers.
    std::function<void()> onFrame;
    std::function<void()> onActivate, onDeactivate;
    std::function<void(const KeyEvent&)> onKeyDown, onKeyUp;
    // The player closes the window. When the game has registered a handler, closing is the game's to finish
    // (it ends the app itself); without one the app ends at once.
    std::function<void()> onClose;

    // Input from the app or a test.
    void pointerMove(double sx, double sy);
    void pointerDown(double sx, double sy);
    void pointerUp(double sx, double sy, double nowMs);
    void keyDown(int keyCode);
    void keyUp(int keyCode);
    void textTyped(const std::string& utf8);  // into the focused input field
    void backspace();
    void frame();
    void activate();
    void deactivate();
    // The window's close request: runs onClose and gives true; gives false when no handler is registered or
    // the handler failed (logged), and the caller should then end the app itself.
    bool close();

    // The topmost visible object whose shape or text lies under the stage point, or none.
    DisplayObject* hitTest(double sx, double sy) const;

    // Runs a handler so that no exception leaves it: it is written to the debug log and the game goes on.
    static void guarded(const std::function<void()>& fn);

private:
    void deliver(DisplayObject* hit, PointerType type, double sx, double sy);
    void updateHover(double sx, double sy);

    DisplayPtr root_;
    std::weak_ptr<DisplayObject> focus_;
    std::vector<std::weak_ptr<DisplayObject>> hovered_;  // the chain under the pointer, innermost first
    std::weak_ptr<DisplayObject> pressed_, lastClick_;
    double lastClickMs_ = -1e18;
};

// Finds the object that listens for `type`: the hit object or its nearest ancestor with a handler.
DisplayObject* listenerFor(DisplayObject* hit, PointerType type);

}  // namespace tv
