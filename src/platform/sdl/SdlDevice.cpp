#include "platform/sdl/SdlDevice.h"

#include <SDL.h>

#include "platform/DebugLog.h"

namespace tv {
namespace {

// Whether the text reached the clipboard; why not goes to the debug log.
bool toClipboard(const std::string& text) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        debugLog("clipboard: no video, nothing copied");
        return false;
    }
    if (SDL_SetClipboardText(text.c_str()) != 0) {
        debugLog(std::string("clipboard: nothing copied: ") + SDL_GetError());
        return false;
    }
    return true;
}

}  // namespace

void SdlDevice::sendSms(const std::string& text) {
    bool copied = toClipboard(text);
    debugLog(std::string("Invitation (no SMS on the desktop") + (copied ? "; copied to the clipboard): " : "): ") +
             text);
}

void SdlDevice::share(const std::string& path, const std::string& caption) {
    bool copied = toClipboard(path);
    debugLog("Share \"" + caption + "\" (no share sheet on the desktop; the picture stays in " + path +
             (copied ? ", its path copied to the clipboard)" : ")"));
}

}  // namespace tv
