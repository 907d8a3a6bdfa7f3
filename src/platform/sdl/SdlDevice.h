#pragma once
// The device extension on the desktop, which has neither SMS nor a share sheet. What would have been sent is
// put on the clipboard instead, for the player to paste wherever they like, and written to the debug log:
// the invitation's text, and the shared picture's full path (the caption goes to the log only).
#include <string>

#include "platform/Device.h"
#include "platform/sdl/SdlClipboard.h"

namespace tv {

class SdlDevice : public DeviceExtension {
public:
    void sendSms(const std::string& text) override;
    void share(const std::string& path, const std::string& caption) override;

private:
    SdlClipboard clipboard_;
};

}  // namespace tv
