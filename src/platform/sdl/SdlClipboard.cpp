/*
 * Passes text to and from SDL's clipboard, checking first that video is running; a failed copy is
 * logged and returns false, while a failed paste reads as empty text.
 */
#include "platform/sdl/SdlClipboard.h"

#include <SDL.h>

#include "platform/DebugLog.h"

namespace tv {

bool SdlClipboard::setText(const std::string& text) {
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

std::string SdlClipboard::text() {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return "";
    char* got = SDL_GetClipboardText();  // an empty text, never none, when the clipboard holds nothing
    std::string out = got ? got : "";
    // SDL allocated this text, so SDL must free it, after out has its own copy.
    SDL_free(got);
    return out;
}

}  // namespace tv
