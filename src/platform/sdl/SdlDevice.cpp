/*
 * Both calls try the clipboard first and then log one line whose wording depends on whether the
 * copy worked, so the text or path reaches the log either way.
 */
#include "platform/sdl/SdlDevice.h"

#include "platform/DebugLog.h"

namespace tv {

void SdlDevice::sendSms(const std::string& text) {
    bool copied = clipboard_.setText(text);
    debugLog(std::string("Invitation (no SMS on the desktop") + (copied ? "; copied to the clipboard): " : "): ") +
             text);
}

void SdlDevice::share(const std::string& path, const std::string& caption) {
    bool copied = clipboard_.setText(path);
    debugLog("Share \"" + caption + "\" (no share sheet on the desktop; the picture stays in " + path +
             (copied ? ", its path copied to the clipboard)" : ")"));
}

}  // namespace tv
