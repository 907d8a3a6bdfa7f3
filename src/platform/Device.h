#pragma once
// The device extension: what the device itself offers the game beyond the display. The game hands it a text
// or a file and goes on at once; it reads no result, and a failure is the extension's own.
#include <string>

namespace tv {

class DeviceExtension {
public:
    virtual ~DeviceExtension() = default;
    // Offers `text` to be sent as an SMS.
    virtual void sendSms(const std::string& text) = 0;
    // Offers the picture file at `path` (a full path) to be shared, with `caption`.
    virtual void share(const std::string& path, const std::string& caption) = 0;
};

}  // namespace tv
