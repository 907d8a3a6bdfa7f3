#pragma once
// Bars: a BarAsset (or LongBarAsset, ThinBarAsset) with the fill holder `bar`, the value text `valtb` and the
// title `toptb`. The fill symbol sits in `bar` and is held as the bar's `val`; its horizontal scale shows a
// fraction from 0 to 1.
#include <cstdint>
#include <string>

#include "platform/Display.h"

namespace tv {

class Platform;

struct Bar {
    // A new bar of `symbol` with a new `fill` put into its holder and held as `val`.
    static DisplayPtr Make(Platform& platform, const std::string& symbol, const std::string& fill);
    // Shows the fraction on the fill; a fraction outside 0 to 1 shows the nearest end and one that is not a
    // number (0 / 0) shows an empty bar.
    static void SetFill(DisplayObject& bar, double fraction);
    // Writes a text child of the bar when the bar has it.
    static void SetText(DisplayObject& bar, const std::string& child, const std::string& text);
    // The text child of a bar, or none.
    static DisplayObject* Text(DisplayObject& bar, const std::string& child);
};

// Appends a whole number's shown text (the same as numText gives for it) without a temporary.
void appendInt(std::string& out, int64_t v);

}  // namespace tv
