#pragma once
// Everything the game needs from outside itself, in one place. The game sees only these interfaces; the
// desktop app fills them with SDL2 (and later SQLite and libcurl), tests with the headless platform.
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/Audio.h"
#include "platform/Clipboard.h"
#include "platform/Clock.h"
#include "platform/Device.h"
#include "platform/Display.h"
#include "platform/Http.h"
#include "platform/Picture.h"
#include "platform/Portal.h"
#include "platform/Random.h"
#include "platform/Store.h"
#include "platform/SymbolLibrary.h"

namespace tv {

class Platform {
public:
    virtual ~Platform() = default;
    virtual Stage& stage() = 0;
    virtual SymbolLibrary& symbols() = 0;
    virtual Clock& clock() = 0;
    virtual Random& random() = 0;
    virtual Audio& audio() = 0;
    virtual StoreProvider& stores() = 0;
    virtual Http& http() = 0;
    virtual DeviceExtension& device() = 0;
    virtual Clipboard& clipboard() = 0;
    virtual PictureMaker& pictures() = 0;
    virtual FileWriter& files() = 0;
    virtual PortalLoader& portal() = 0;
    // Ends the app after the current handler returns.
    virtual void exit() = 0;

    // The app's content loading, reported to whoever registered: the bytes loaded so far and in total,
    // then once the completion.
    std::function<void(double loaded, double total)> onProgress;
    std::function<void()> onLoaded;

    // The leaderboard service's base address (see leaderboardBase in Http.h); none: the report is only
    // written to the debug log.
    std::optional<std::string> leaderboard;

    // The app's load parameters, by name ("pendralux_api_path": the portal client's address).
    std::map<std::string, std::string> parameters;

    // Shorthands for game code.
    DisplayPtr make(const std::string& symbol) { return symbols().make(symbol); }
    double rnd() { return random().next(); }
};

}  // namespace tv
