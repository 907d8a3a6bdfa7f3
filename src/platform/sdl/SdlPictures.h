#pragma once
// Pictures of screens on the desktop: the screen is drawn with the game's own renderer into an offscreen
// software surface (no window needed) and encoded with SDL2_image's JPEG writer. The documents folder is the
// user's XDG documents folder (else ~/Documents).
#include <string>
#include <vector>

#include "platform/Picture.h"

namespace tv {

class SdlPictures : public PictureMaker {
public:
    static constexpr int Quality = 90;  // text stays legible

    std::vector<unsigned char> jpeg(const DisplayObject& screen) override;
    std::string documentsFolder() override { return xdgDocumentsFolder(); }
};

}  // namespace tv
