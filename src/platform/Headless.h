#pragma once
// The headless platform: the game's platform interfaces without SDL, for tests and benchmarks. It records
// what was played, focused, logged and exited, runs on a clock the test sets and on random draws the test
// scripts, and lets a test press, hover and double-click controls found by their path of names.
//
//   tv::HeadlessPlatform p;             // symbol library read from assets/symbols
//   tv::Main game(p);
//   p.finishLoading();                  // progress notices, then the completion: start-up runs
//   p.frames(120, 1000.0);              // 120 display frames, the clock at 1000 ms
//   p.release("titleScreen/beginb");    // the title's button
//   p.rnd.script({0.5, 0.99});          // the next two random draws
//   p.frameAt(1150.0);                  // one frame at 1150 ms
//   EXPECT_EQ(p.sounds.count("YseltSound"), 4);
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/SystemClock.h"

namespace tv {

class ManualClock : public Clock {
public:
    double ms = 0;
    LocalDateTime local;
    double nowMs() override { return ms; }
    LocalDateTime localNow() override { return local; }
};

// Scripted values first, in order; once they are used up, a seeded stream, so long runs need no script.
class ScriptedRandom : public Random {
public:
    explicit ScriptedRandom(uint64_t seed = 1) : fallback_(seed) {}
    void script(std::initializer_list<double> values) { queue_.insert(queue_.end(), values); }
    void script(double value) { queue_.push_back(value); }
    std::size_t pending() const { return queue_.size(); }
    double next() override;
    long draws = 0;  // draws made so far

private:
    std::deque<double> queue_;
    SeededRandom fallback_;
};

class RecordingAudio : public Audio {
public:
    struct Play {
        std::string symbol;
        double volume;
    };
    std::vector<Play> plays;           // every playback started, in order
    std::vector<std::string> stopped;  // the symbols whose playback was stopped
    std::vector<std::string> made;     // the symbols made, in order
    std::shared_ptr<Sound> make(const std::string& symbol) override;
    int count(const std::string& symbol) const;
};

// Records the URLs asked for; sends nothing. A test answers a fetch by calling its `done`.
class RecordingHttp : public Http {
public:
    struct Fetch {
        std::string url;
        FetchLimits limits;
        std::function<void(FetchResult)> done;
    };
    std::vector<std::string> urls;  // every GET, in order
    std::vector<Fetch> fetches;     // every fetch, in order
    int polls = 0;
    void get(const std::string& url) override { urls.push_back(url); }
    void fetch(const std::string& url, const FetchLimits& limits, std::function<void(FetchResult)> done) override {
        fetches.push_back({url, limits, std::move(done)});
    }
    void poll() override { ++polls; }
};

// Records the texts and files handed to the device; sends and shares nothing.
class RecordingDevice : public DeviceExtension {
public:
    struct Share {
        std::string path, caption;
    };
    std::vector<std::string> sms;  // every SMS text, in order
    std::vector<Share> shares;     // every share, in order
    void sendSms(const std::string& text) override { sms.push_back(text); }
    void share(const std::string& path, const std::string& caption) override { shares.push_back({path, caption}); }
};

// A clipboard in memory: `held` is what the game copied last, and a test puts there what the player pastes.
class MemoryClipboard : public Clipboard {
public:
    std::string held;
    bool setText(const std::string& t) override {
        held = t;
        return true;
    }
    std::string text() override { return held; }
};

// Records the screens drawn and answers with a stand-in JPEG (its start and end marks around the drawn
// size), or with nothing when `fail` is set.
class RecordingPictures : public PictureMaker {
public:
    struct Drawn {
        std::string name;
        PictureSize size;
    };
    std::vector<Drawn> drawn;
    std::string documents = "/headless/Documents";  // empty: the device has no documents folder
    bool fail = false;
    std::vector<unsigned char> jpeg(const DisplayObject& screen) override;
    std::string documentsFolder() override { return documents; }
};

// Files kept in memory, by full path; with `fail` set, no write succeeds.
class MemoryFileWriter : public FileWriter {
public:
    std::map<std::string, std::vector<unsigned char>> files;
    int writes = 0;  // writes asked for, failed ones included
    bool fail = false;
    bool write(const std::string& path, const std::vector<unsigned char>& bytes) override;
};

// Records the domains allowed and the loads started; a test completes a load by calling its `complete`.
// With `failToStart` set, load() throws as a loader that cannot start would.
class RecordingPortalLoader : public PortalLoader {
public:
    struct Load {
        std::string url;
        std::function<void(const PortalLoad&)> complete;
    };
    std::vector<std::string> domains;
    std::vector<Load> loads;
    bool failToStart = false;
    void allowDomain(const std::string& domain) override { domains.push_back(domain); }
    void load(const std::string& url, std::function<void(const PortalLoad&)> complete) override;
};

class HeadlessPlatform : public Platform {
public:
    // Reads the game's symbol library; the store starts empty.
    HeadlessPlatform();
    ~HeadlessPlatform() override;

    Stage& stage() override { return stage_; }
    SymbolLibrary& symbols() override { return library; }
    Clock& clock() override { return clk; }
    Random& random() override { return rnd; }
    Audio& audio() override { return sounds; }
    StoreProvider& stores() override { return store; }
    Http& http() override { return requests; }
    DeviceExtension& device() override { return extension; }
    Clipboard& clipboard() override { return clip; }
    PictureMaker& pictures() override { return pictureMaker; }
    FileWriter& files() override { return written; }
    PortalLoader& portal() override { return portalLoader; }
    void exit() override { ++exits; }

    ManualClock clk;
    ScriptedRandom rnd;
    RecordingAudio sounds;
    MemoryStoreProvider store;
    RecordingHttp requests;  // the web requests asked for (none is sent)
    RecordingDevice extension;          // the SMS texts and shares handed to the device
    MemoryClipboard clip;               // the clipboard
    RecordingPictures pictureMaker;     // the screens drawn into pictures
    MemoryFileWriter written;           // the files written
    RecordingPortalLoader portalLoader; // the portal client's loads
    SymbolLibrary library;
    std::vector<std::string> log;  // debug log lines
    int exits = 0;

    // Content loading: progress notices of `total` bytes in `steps` steps, then the completion.
    void finishLoading(double total = 100, int steps = 4);
    // One display frame with the clock at `ms`; n frames with the clock held at `ms`.
    void frameAt(double ms);
    void frames(int n, double ms);
    void frames(int n) { frames(n, clk.ms); }

    // The object at a path of names from the top-level display ("loadScreen/c1s"); throws when missing.
    DisplayObject& at(const std::string& path);
    // Pointer actions on the object at a path, delivered to it or its nearest listening ancestor, as the
    // pointer would. Throw when the path is missing; return false when nothing listened.
    bool release(const std::string& path);
    bool pressAt(const std::string& path, double localX, double localY);
    bool hover(const std::string& path);
    bool out(const std::string& path);
    bool doubleClick(const std::string& path);
    // The pointer itself, at a stage position (hit testing as in the window).
    void clickAt(double stageX, double stageY);

    void keyDown(int code) { stage_.keyDown(code); }
    void keyUp(int code) { stage_.keyUp(code); }
    bool logged(const std::string& part) const;

private:
    bool send(const std::string& path, PointerType type, double lx, double ly);
    Stage stage_;
};

}  // namespace tv
