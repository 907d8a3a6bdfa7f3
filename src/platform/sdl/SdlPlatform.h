#pragma once
// The desktop platform: the game's interfaces filled with SDL2, libcurl and the machine's own clock. The app
// makes it after SDL's video is up, makes `Main` on it, loads the content and then runs the frame loop.
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/CurlHttp.h"
#include "platform/Platform.h"
#include "platform/RunLock.h"
#include "platform/SqliteStore.h"
#include "platform/SystemClock.h"
#include "platform/sdl/SdlAudio.h"
#include "platform/sdl/SdlClipboard.h"
#include "platform/sdl/SdlDevice.h"
#include "platform/sdl/SdlPictures.h"

namespace tv {

// Sends the debug log to stderr and to debug.log in the user data folder for as long as it lives. A copy of
// the game that runs beside another (each on saves of its own) finds the other's log locked and keeps to
// stderr, so that neither empties nor mixes into the other's log.
class DebugLogFile {
public:
    DebugLogFile();
    ~DebugLogFile();
    DebugLogFile(const DebugLogFile&) = delete;
    DebugLogFile& operator=(const DebugLogFile&) = delete;
    const std::string& path() const { return path_; }  // empty when there is no user data folder

private:
    std::optional<RunLock> lock_;
    std::FILE* file_ = nullptr;
    std::string path_;
};

// The save database of the run: `given` (the --db option) when not empty, else the one defaultStorePath
// names in the user data folder (TOLVAREN_DB, or saves.db there).
std::string saveFilePath(const std::string& given);

class SdlPlatform : public Platform {
public:
    SdlPlatform();
    ~SdlPlatform() override;

    Stage& stage() override { return stage_; }
    SymbolLibrary& symbols() override { return library_; }
    Clock& clock() override { return clock_; }
    Random& random() override { return random_; }
    Audio& audio() override { return audio_; }
    StoreProvider& stores() override { return disk_ ? static_cast<StoreProvider&>(*disk_) : memory_; }
    // Opens the save database at `file` (see saveFilePath). When it cannot be opened at all the game still
    // runs, on stores that last only for the run, and the log says why.
    void openStores(const std::string& file);
    // Saves made within one frame are committed together when the frame ends; false when that commit failed
    // (status() says why).
    void beginFrame();
    bool endFrame();
    Http& http() override { return http_; }
    DeviceExtension& device() override { return device_; }
    Clipboard& clipboard() override { return clipboard_; }
    PictureMaker& pictures() override { return pictures_; }
    FileWriter& files() override { return files_; }
    PortalLoader& portal() override { return portal_; }
    void exit() override { exitRequested_ = true; }
    bool exitRequested() const { return exitRequested_; }

    // The app's content: every symbol library file by its bytes, then each sound as one step, with a
    // progress notice after each. `between` runs after every notice (the app draws the bar and keeps the
    // window answering there). Loading stops early when `between` returns false or the app is asked to
    // exit; it returns whether it ran to the end. The completion notice is left to the caller.
    bool loadContent(const std::vector<std::string>& soundSymbols, const std::function<bool()>& between);

private:
    DebugLogFile log_;  // first, so that everything after it logs to the file
    SystemClock clock_;
    SeededRandom random_;
    SdlAudio audio_;
    std::unique_ptr<SqliteStoreProvider> disk_;
    MemoryStoreProvider memory_;
    CurlHttp http_;
    SdlDevice device_;
    SdlClipboard clipboard_;
    SdlPictures pictures_;
    DiskFileWriter files_;
    HttpPortalLoader portal_{http_};
    SymbolLibrary library_;
    Stage stage_;
    std::vector<std::shared_ptr<Sound>> sounds_;  // made while loading, kept for the run
    bool exitRequested_ = false;
};

}  // namespace tv
