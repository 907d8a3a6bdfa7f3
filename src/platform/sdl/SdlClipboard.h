#pragma once
// The clipboard of SDL's video subsystem; without video there is none, and nothing is copied or pasted.
#include "platform/Clipboard.h"

namespace tv {

class SdlClipboard : public Clipboard {
public:
    bool setText(const std::string& text) override;
    std::string text() override;
};

}  // namespace tv
