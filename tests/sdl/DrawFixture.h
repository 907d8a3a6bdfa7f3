// Small display trees for the drawing tests.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/Display.h"

namespace tv {

// A filled rectangle at (x, y).
inline DisplayPtr box(double x, double y, double w, double h, uint32_t fill) {
    auto o = std::make_shared<DisplayObject>();
    o->x = x;
    o->y = y;
    o->look.shape = Look::Shape::Rect;
    o->look.w = w;
    o->look.h = h;
    o->look.fill = fill;
    return o;
}

}  // namespace tv
