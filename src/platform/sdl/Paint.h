#pragma once
// One thing a frame paints. The renderer walks the display tree once into a list of these, bottom first; the
// list is what the frame's fingerprint is made of and what is drawn, so whatever changes on the window
// changes the fingerprint too. Tests read the list to see where each control and text lands.
#include <cstdint>
#include <string>

#include "platform/Display.h"

namespace tv {

struct Paint {
    enum class Kind {
        Fill,      // a shape filled with `colour`: a look's, a drawn rectangle's, the stage's own
        Gradient,  // a band of a scene: `colour` at its top fading to `low` at its foot
        Outline,   // a shape's outline in `colour`, `lineWidth` wide, centred on the edge of `rect`
        Icon,      // a picture of the icon set tinted `colour`: a look's icon or decor, or one a text picks
        Label,     // a look's label, centred on its shape or on its label box
        Field,     // a text field's text, cut at the field's edge where it runs over
        Caret,     // the caret of the field being typed into (only while it blinks on)
        Count,     // a stack's count, light on a dark edge
    };
    struct Rect {
        double x = 0, y = 0, w = 0, h = 0;
    };
    struct Cut {  // the part of a rendered text shown, in its own pixels
        int x = 0, y = 0, w = 0, h = 0;
    };

    Kind kind = Kind::Fill;
    // Whose drawing it is (none: the stage's own colour under everything); for reading while the tree still
    // holds it, drawing never does.
    const DisplayObject* from = nullptr;
    Rect rect;    // where it paints, in stage units (a picture's own units when drawing a picture)
    Rect pixels;  // the same in window pixels, the letterbox's margin included
    uint32_t colour = 0;  // RGB; a text's colour is that of its letters
    uint32_t low = 0;     // a gradient's colour at its foot
    double alpha = 1;     // 0 to 1, the object's own fade and its parents' included
    // Nothing under its shape shows through: a fill or gradient at full alpha. A Rect's shape is the whole
    // of `rect`; a RoundRect leaves its corners of `radius` free, an Ellipse all but the inscribed ellipse.
    bool opaque = false;
    Look::Shape shape = Look::Shape::Rect;  // of a Fill or an Outline
    double radius = 0, lineWidth = 0;       // stage units

    // Texts (Label, Field, Count): the string, the font's size in window pixels, the room the text is given
    // (a label's shape or label box; a field's inside, within its margins) and the text's size as the shipped
    // font renders it, all in stage units. A text fits when its size is within its box: a one-line field's
    // text wider than its box is cut, a multiline one's taller than its box too.
    std::string text;
    int fontPx = 0;
    Rect box;
    double textW = 0, textH = 0;
    int wrap = 0, align = 0;  // the rendering's wrap width in pixels (0: one line) and its lines' alignment
    Cut cut;                  // a Field's shown part of the rendering

    // Icons: the name in the icon set and the side of its square in window pixels.
    std::string icon;
    int side = 0;

    // The names from the stage's root down to `from`, joined by '/' ("mainScreen/overlay/modeb").
    std::string path() const {
        std::string p;
        for (const DisplayObject* o = from; o && o->parent(); o = o->parent()) p = p.empty() ? o->name : o->name + "/" + p;
        return p;
    }
};

}  // namespace tv
