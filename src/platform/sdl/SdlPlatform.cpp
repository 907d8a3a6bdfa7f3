/*
 * Connects the game to the machine it runs on: a random seed from two clocks, the debug log, the
 * save database and the content loaded at start. Every log line goes through one sink, which the
 * log object sets when it is made and clears before its file closes. Opening the stores leaves
 * either a disk provider or a memory provider marked as unavailable, and the frame calls act on
 * the disk one alone. Loading feeds the symbol files to the library and then makes the sounds,
 * with one shared step that counts progress and decides whether to go on.
 */
#include "platform/sdl/SdlPlatform.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/DebugLog.h"

namespace tv {
namespace {

uint64_t clockSeed() {
    // The multiplier is odd, so two different milliseconds never give the same product; the steady
    // clock's finer ticks then tell apart runs started within one millisecond.
    auto wall = static_cast<uint64_t>(SystemClock().nowMs());
    auto fine = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return wall * 0x9E3779B97F4A7C15ULL ^ fine;
}

}  // namespace

DebugLogFile::DebugLogFile() {
    if (char* pref = SDL_GetPrefPath("Tolvaren", "Tolvaren")) {
        path_ = std::string(pref) + "debug.log";
        SDL_free(pref);
        lock_.emplace(path_);
        // The lock is asked first because mode "w" empties the file as it opens, which would wipe
        // the log of a copy still running.
        if (lock_->state() != RunLock::State::Taken) file_ = std::fopen(path_.c_str(), "w");  // each run its own log
    }
    // The sink holds the bare FILE pointer, so the destructor must clear the sink before it closes
    // the file.
    std::FILE* f = file_;
    setDebugLogSink([f](const std::string& line) {
        std::fprintf(stderr, "%s\n", line.c_str());
        if (f) {
            std::fprintf(f, "%s\n", line.c_str());
            std::fflush(f);
        }
    });
    if (lock_ && lock_->state() == RunLock::State::Taken)
        debugLog("debug log: another copy of the game is writing " + path_ + "; logging to stderr only");
    else if (!file_)
        debugLog("debug log: no user data folder to write debug.log in; logging to stderr only");
}

DebugLogFile::~DebugLogFile() {
    setDebugLogSink(nullptr);
    if (file_) std::fclose(file_);
}

SdlPlatform::SdlPlatform() : random_(clockSeed()) {}

SdlPlatform::~SdlPlatform() = default;

std::string saveFilePath(const std::string& given) {
    if (!given.empty()) return given;
    std::string folder = ".";
    if (char* pref = SDL_GetPrefPath("Tolvaren", "Tolvaren")) {
        folder = pref;
        SDL_free(pref);
        // "/home/ann/game/" becomes "/home/ann/game", the form handed to defaultStorePath; without
        // a user data folder it gets ".".
        if (!folder.empty() && folder.back() == '/') folder.pop_back();
    }
    return defaultStorePath(folder);
}

void SdlPlatform::openStores(const std::string& file) {
    try {
        disk_ = std::make_unique<SqliteStoreProvider>(file);
        debugLog("saves: " + file);
    } catch (const std::exception& e) {
        disk_.reset();
        memory_.state.trouble = StoreStatus::Trouble::Unavailable;
        memory_.commitResult = false;  // nothing reaches a disk: a save the player asks for is not called saved
        debugLog(std::string("saves: cannot open ") + file + " (" + e.what() + "); this run's saves are not kept");
    }
}

void SdlPlatform::beginFrame() {
    if (disk_) disk_->beginFrame();
}

// Without a disk store there is nothing to commit, which counts as success.
bool SdlPlatform::endFrame() { return !disk_ || disk_->endFrame(); }

bool SdlPlatform::loadContent(const std::vector<std::string>& soundSymbols, const std::function<bool()>& between) {
    namespace fs = std::filesystem;
    std::string folder = assetFolder() + "/symbols";
    std::error_code ec;
    std::vector<std::pair<fs::path, double>> files;
    // A read error ends the walk, but the files found up to then are still loaded.
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (it->path().extension() != ".json") continue;
        std::error_code sizeEc;
        auto size = fs::file_size(it->path(), sizeEc);
        files.emplace_back(it->path(), sizeEc ? 0.0 : static_cast<double>(size));
    }
    if (ec) debugLog("symbols: cannot read folder " + folder + ": " + ec.message());
    // A directory is listed in no fixed order; sorting by path gives the library the same load
    // order on every run.
    std::sort(files.begin(), files.end());

    // Bytes and sounds share one scale: files of 3000 and 1000 bytes with 5 sounds make 4005, and
    // each sound adds 1.
    double total = static_cast<double>(soundSymbols.size()), loaded = 0;
    for (const auto& f : files) total += f.second;
    auto step = [&](double amount) {
        loaded += amount;
        if (onProgress) onProgress(loaded, total);
        // The exit flag is read first, so `between` is not called again once an exit was asked
        // for.
        return !exitRequested_ && (!between || between());
    };

    for (const auto& [path, size] : files) {
        std::ifstream in(path, std::ios::binary);
        if (in.is_open()) {
            std::stringstream ss;
            ss << in.rdbuf();
            library_.loadText(ss.str(), path.filename().string());
        } else {
            debugLog("symbols: cannot read " + path.string());
        }
        if (!step(size)) return false;
    }
    for (const auto& s : soundSymbols) {
        sounds_.push_back(audio_.make(s));
        if (!step(1)) return false;
    }
    return true;
}

}  // namespace tv
