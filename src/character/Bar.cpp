/*
 * Builds a bar from a frame symbol and a fill symbol, then updates it by scaling the fill and
 * rewriting named texts. Make stores the fill as `val`, which SetFill needs; a bar without it is
 * left alone.
 */
#include "character/Bar.h"

#include <charconv>
#include <cmath>

#include "platform/Platform.h"

namespace tv {

DisplayPtr Bar::Make(Platform& platform, const std::string& symbol, const std::string& fill) {
    DisplayPtr b = platform.make(symbol);
    DisplayPtr f = platform.make(fill);
    f->name = "val";
    if (DisplayPtr holder = b->child("bar"))
        holder->addChild(f);
    else
        b->addChild(f);
    b->props["val"] = f;
    return b;
}

void Bar::SetFill(DisplayObject& bar, double fraction) {
    auto* f = bar.prop<DisplayPtr>("val");
    if (!f || !*f) return;
    double s = fraction;
    // NaN fails both comparisons, so it needs its own test.
    if (std::isnan(s) || s < 0) s = 0;
    if (s > 1) s = 1;
    (*f)->scaleX = s;
}

DisplayObject* Bar::Text(DisplayObject& bar, const std::string& child) {
    for (const auto& k : bar.children())
        if (k->name == child) return k.get();
    return nullptr;
}

void Bar::SetText(DisplayObject& bar, const std::string& child, const std::string& text) {
    if (DisplayObject* t = Text(bar, child)) t->text = text;
}

void appendInt(std::string& out, int64_t v) {
    // The longest int64_t text takes 20 characters, sign included.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

}  // namespace tv
