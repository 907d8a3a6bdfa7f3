/*
 * Keeps the display tree consistent and turns stage positions into handler calls. A parent owns
 * its children through shared pointers while each child holds a raw link back, so adding and
 * removing always change both sides together. For input, Stage finds the topmost object under the
 * pointer, listenerFor climbs from it to the nearest object with a handler, and dispatch runs that
 * handler with the point converted to the object's own units. Handlers may rebuild the tree while
 * they run, which is why strong references are taken and hits are tested again around them.
 */
#include "platform/Display.h"

#include <algorithm>
#include <exception>

#include "platform/DebugLog.h"

namespace tv {

DisplayObject::~DisplayObject() {
    for (const auto& k : kids_) k->parent_ = nullptr;
}

// Moving a child this object already has shrinks the list first, so its top index is one less: one
// of 3 children goes back in at 2.
void DisplayObject::addChild(const DisplayPtr& c) { addChildAt(c, kids_.size() - (c && c->parent_ == this ? 1 : 0)); }

void DisplayObject::addChildAt(const DisplayPtr& c, std::size_t index) {
    // Putting an ancestor under its own descendant would close a ring, and every loop that climbs
    // parent_ would then run forever.
    if (!c || c.get() == this || c->contains(this)) return;
    DisplayPtr keep = c;  // the old parent may hold the last reference
    if (c->parent_) c->parent_->removeChild(c.get());
    // The index counts places after the removal above: with children A, B, C, moving A to index 2
    // gives B, C, A. Larger values land on top.
    index = std::min(index, kids_.size());
    kids_.insert(kids_.begin() + static_cast<std::ptrdiff_t>(index), keep);
    keep->parent_ = this;
}

void DisplayObject::removeChild(const DisplayPtr& c) { removeChild(c.get()); }

void DisplayObject::removeChild(DisplayObject* c) {
    auto it = std::find_if(kids_.begin(), kids_.end(), [c](const DisplayPtr& k) { return k.get() == c; });
    if (it == kids_.end()) return;
    // The list may hold the last reference, and parent_ is still written after the erase.
    DisplayPtr keep = *it;
    kids_.erase(it);
    keep->parent_ = nullptr;
}

void DisplayObject::setChildIndex(const DisplayPtr& c, std::size_t index) {
    int at = childIndex(c.get());
    if (at < 0) return;
    // The argument may refer to a slot of kids_ itself, which the erase shifts, so a copy is
    // inserted.
    DisplayPtr keep = c;
    kids_.erase(kids_.begin() + at);
    index = std::min(index, kids_.size());
    kids_.insert(kids_.begin() + static_cast<std::ptrdiff_t>(index), keep);
}

// Climbs from c instead of searching the subtree, so the cost is c's depth. Null gives false.
bool DisplayObject::contains(const DisplayObject* c) const {
    for (; c; c = c->parent_)
        if (c == this) return true;
    return false;
}

int DisplayObject::childIndex(const DisplayObject* c) const {
    for (std::size_t i = 0; i < kids_.size(); ++i)
        if (kids_[i].get() == c) return static_cast<int>(i);
    return -1;
}

DisplayPtr DisplayObject::child(const std::string& childName) const {
    for (const auto& k : kids_)
        if (k->name == childName) return k;
    return nullptr;
}

DisplayPtr DisplayObject::find(const std::string& path) const {
    DisplayPtr cur;
    const DisplayObject* at = this;
    std::size_t start = 0;
    // "bar/val" looks up "bar" here, then "val" below it. An empty path or a trailing slash looks
    // for a child with an empty name.
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        cur = at->child(part);
        if (!cur) return nullptr;
        at = cur.get();
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return cur;
}

DisplayObject& DisplayObject::at(const std::string& childName) {
    if (auto c = child(childName)) return *c;
    debugLog("display: " + (symbol.empty() ? name : symbol) + " has no child " + childName);
    auto stray = std::make_shared<DisplayObject>();
    stray->name = childName;
    props["__missing_" + childName] = stray;  // keeps the stand-in alive as long as its parent
    return *stray;
}

void DisplayObject::on(PointerType type, PointerHandler h) {
    // wired_ mirrors which handlers are set, so listens needs just a bit test; on and off must
    // change both.
    handlers_[static_cast<std::size_t>(type)] = std::move(h);
    wired_ |= bit(type);
}
void DisplayObject::off(PointerType type) {
    handlers_[static_cast<std::size_t>(type)] = nullptr;
    wired_ &= static_cast<uint8_t>(~bit(type));
}
bool DisplayObject::listens(PointerType type) const { return (wired_ & bit(type)) != 0; }

void DisplayObject::dispatch(const PointerEvent& e) {
    if (!listens(e.type)) return;
    PointerHandler h = handlers_[static_cast<std::size_t>(e.type)];  // the handler may rewire or drop this object
    PointerEvent local = e;
    local.currentTarget = this;
    stageToLocal(e.stageX, e.stageY, local.localX, local.localY);
    Stage::guarded([&] { h(local); });
}

void DisplayObject::localToStage(double lx, double ly, double& sx, double& sy) const {
    sx = lx;
    sy = ly;
    // Works outwards, scaling before shifting: local x 10 in an object at x 5 with scale 2 gives
    // 25, and a parent at x 100 with scale 1 makes it 125.
    for (const DisplayObject* o = this; o; o = o->parent_) {
        sx = o->x + sx * o->scaleX;
        sy = o->y + sy * o->scaleY;
    }
}

void DisplayObject::stageToLocal(double sx, double sy, double& lx, double& ly) const {
    std::vector<const DisplayObject*> chain;
    for (const DisplayObject* o = this; o; o = o->parent_) chain.push_back(o);
    lx = sx;
    ly = sy;
    // The inverse must start at the outermost ancestor, hence the reversed chain: 125 becomes 25,
    // then 10. A zero scale has no inverse and reads as 0.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const DisplayObject* o = *it;
        lx = o->scaleX != 0 ? (lx - o->x) / o->scaleX : 0;
        ly = o->scaleY != 0 ? (ly - o->y) / o->scaleY : 0;
    }
}

bool DisplayObject::shownOnStage() const {
    for (const DisplayObject* o = this; o; o = o->parent_)
        if (!o->visible) return false;
    return true;
}

// A double click also needs doubleClickEnabled; an object with just the handler is passed over and
// the climb goes on.
DisplayObject* listenerFor(DisplayObject* hit, PointerType type) {
    for (DisplayObject* o = hit; o; o = o->parent())
        if (o->listens(type) && (type != PointerType::DoubleClick || o->doubleClickEnabled)) return o;
    return nullptr;
}

Stage::Stage() : root_(std::make_shared<DisplayObject>()) { root_->name = "stage"; }

void Stage::guarded(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        debugLog(std::string("handler error: ") + e.what());
    } catch (...) {
        debugLog("handler error: unknown exception");
    }
}

namespace {

// The topmost hit below `o`, whose parent's local point is (px, py).
DisplayObject* hitIn(DisplayObject* o, double px, double py) {
    // Hiding an object, or making it fully transparent, takes its whole subtree out of hit
    // testing.
    if (!o->visible || o->alpha <= 0) return nullptr;
    if (o->scaleX == 0 || o->scaleY == 0) return nullptr;
    double lx = (px - o->x) / o->scaleX, ly = (py - o->y) / o->scaleY;
    const auto& kids = o->children();
    // Later children lie on top, so they are tried from the back, and before the object's own
    // shape. They are not clipped to that shape: a child outside its parent's box can still be
    // hit.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
        if (DisplayObject* h = hitIn(it->get(), lx, ly)) return h;
    bool hasShape = o->look.shape != Look::Shape::None || o->isText;
    // The far edges are excluded: with w 100, x 0 hits and x 100 does not. Text fields need look.w
    // and look.h too, even without a shape.
    if (hasShape && lx >= 0 && ly >= 0 && lx < o->look.w && ly < o->look.h) return o;
    return nullptr;
}

}  // namespace

// Starts at the root's children with the raw stage point, so the root's own position, scale and
// visibility play no part and the root itself is never the hit.
DisplayObject* Stage::hitTest(double sx, double sy) const {
    const auto& kids = root_->children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
        if (DisplayObject* h = hitIn(it->get(), sx, sy)) return h;
    return nullptr;
}

void Stage::deliver(DisplayObject* hit, PointerType type, double sx, double sy) {
    DisplayObject* l = listenerFor(hit, type);
    if (!l) return;
    PointerEvent e;
    e.type = type;
    e.stageX = sx;
    e.stageY = sy;
    e.target = hit;
    // The handler may take the listener out of the tree, so a reference is held until dispatch
    // returns.
    DisplayPtr keep = l->shared_from_this();
    keep->dispatch(e);
}

void Stage::updateHover(double sx, double sy) {
    // Both chains hold strong references, since the Out and Over handlers may drop objects still
    // waiting for their turn.
    std::vector<DisplayPtr> now;
    for (DisplayObject* o = hitTest(sx, sy); o && o != root_.get(); o = o->parent()) now.push_back(o->shared_from_this());
    std::vector<DisplayPtr> before;
    for (auto& w : hovered_)
        if (auto p = w.lock()) before.push_back(p);
    auto in = [](const std::vector<DisplayPtr>& v, const DisplayPtr& p) { return std::find(v.begin(), v.end(), p) != v.end(); };
    // The new chain is stored before any handler runs, so an update started from inside a handler
    // compares against it.
    hovered_.clear();
    for (auto& p : now) hovered_.push_back(p);
    // Only objects that left the chain get Out, innermost first. Moving from a button's label to
    // its icon keeps the button in both chains, so it gets neither Out nor Over.
    for (auto& p : before)
        if (!in(now, p) && p->listens(PointerType::Out)) {
            PointerEvent e{PointerType::Out, sx, sy, 0, 0, p.get(), nullptr};
            p->dispatch(e);
        }
    // Entered objects get Over from the outermost inwards, with the innermost one as target.
    for (auto it = now.rbegin(); it != now.rend(); ++it)
        if (!in(before, *it) && (*it)->listens(PointerType::Over)) {
            PointerEvent e{PointerType::Over, sx, sy, 0, 0, now.front().get(), nullptr};
            (*it)->dispatch(e);
        }
}

void Stage::pointerMove(double sx, double sy) { updateHover(sx, sy); }

void Stage::pointerDown(double sx, double sy) {
    // Hover handlers may change what lies under the pointer, so the hit is looked up only after
    // them.
    updateHover(sx, sy);
    DisplayObject* hit = hitTest(sx, sy);
    // Focus moves before the press handler runs. A press on anything but an input field leaves the
    // focus as it was.
    if (hit && hit->isText && hit->input) setFocus(hit->shared_from_this());
    pressed_ = hit ? hit->weak_from_this() : std::weak_ptr<DisplayObject>();
    deliver(hit, PointerType::Press, sx, sy);
}

void Stage::pointerUp(double sx, double sy, double nowMs) {
    updateHover(sx, sy);
    DisplayObject* hit = hitTest(sx, sy);
    deliver(hit, PointerType::Release, sx, sy);
    // A second release on the same object within half a second is a double click, for objects that want one.
    hit = hitTest(sx, sy);
    // Looked up from a fresh hit, because the release handler may have changed the tree.
    DisplayObject* dbl = listenerFor(hit, PointerType::DoubleClick);
    auto last = lastClick_.lock();
    if (dbl && last.get() == dbl && nowMs - lastClickMs_ <= 500) {
        // Forgetting the click stops a third release from pairing with the second: releases at 0,
        // 300 and 600 ms give one double click, at 300, and the last starts a new pair.
        lastClick_.reset();
        deliver(hit, PointerType::DoubleClick, sx, sy);
    } else {
        lastClick_ = dbl ? dbl->weak_from_this() : std::weak_ptr<DisplayObject>();
        lastClickMs_ = nowMs;
    }
}

void Stage::keyDown(int keyCode) {
    if (onKeyDown) guarded([&] { onKeyDown(KeyEvent{keyCode}); });
}

void Stage::keyUp(int keyCode) {
    if (onKeyUp) guarded([&] { onKeyUp(KeyEvent{keyCode}); });
}

void Stage::textTyped(const std::string& utf8) {
    auto f = focus();
    if (!f || !f->isText || !f->input) return;
    f->text += utf8;
}

void Stage::backspace() {
    auto f = focus();
    if (!f || !f->isText || !f->input || f->text.empty()) return;
    // Steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte, so a whole character
    // goes: for C3 A9 both bytes are erased.
    std::size_t i = f->text.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(f->text[i]) & 0xC0) == 0x80) --i;
    f->text.erase(i);
}

void Stage::frame() {
    if (onFrame) guarded(onFrame);
}

void Stage::activate() {
    if (onActivate) guarded(onActivate);
}

void Stage::deactivate() {
    if (onDeactivate) guarded(onDeactivate);
}

bool Stage::close() {
    if (!onClose) return false;
    // Set only once onClose has returned; an exception caught by guarded leaves it false.
    bool done = false;
    guarded([&] {
        onClose();
        done = true;
    });
    return done;
}

}  // namespace tv
