/*
 * Records what the game asks of its platform in plain lists and drives the game by hand. A sound
 * made by the audio recorder, and the channel each playback returns, hold a reference back to that
 * recorder and write into its lists. Pointer helpers look an object up by path, find who listens
 * for it and dispatch an event straight to that listener, while clickAt goes through the stage's
 * own pointer handling. Time moves only when frameAt sets the clock.
 */
#include "platform/Headless.h"

#include <stdexcept>

#include "platform/DebugLog.h"

namespace tv {

// Counts scripted and fallback draws alike. Scripted values leave the seeded stream untouched:
// after script(0.5), the first call gives 0.5 and the second gives the stream's first number.
double ScriptedRandom::next() {
    ++draws;
    if (queue_.empty()) return fallback_.next();
    double v = queue_.front();
    queue_.pop_front();
    return v;
}

namespace {

// Holds the recorder by reference, so the RecordingAudio must outlive every channel and sound it
// handed out.
class RecordingChannel : public SoundChannel {
public:
    RecordingChannel(RecordingAudio& a, std::string s) : audio_(a), symbol_(std::move(s)) {}
    void stop() override { audio_.stopped.push_back(symbol_); }

private:
    RecordingAudio& audio_;
    std::string symbol_;
};

class RecordingSound : public Sound {
public:
    RecordingSound(RecordingAudio& a, std::string s) : audio_(a), symbol_(std::move(s)) {}
    // Each call logs a new play and returns a fresh channel, so overlapping playbacks of one
    // symbol are stopped and recorded separately.
    std::shared_ptr<SoundChannel> play(double volume) override {
        audio_.plays.push_back({symbol_, volume});
        return std::make_shared<RecordingChannel>(audio_, symbol_);
    }

private:
    RecordingAudio& audio_;
    std::string symbol_;
};

}  // namespace

std::shared_ptr<Sound> RecordingAudio::make(const std::string& symbol) {
    made.push_back(symbol);
    return std::make_shared<RecordingSound>(*this, symbol);
}

int RecordingAudio::count(const std::string& symbol) const {
    int n = 0;
    for (const auto& p : plays) n += p.symbol == symbol;
    return n;
}

std::vector<unsigned char> RecordingPictures::jpeg(const DisplayObject& screen) {
    PictureSize size = drawnSize(screen);
    // Recorded before the failure check, so a test also sees the attempts that yield no picture.
    drawn.push_back({screen.name, size});
    if (fail) return {};
    // Sizes go out as two bytes, high byte first: a width of 640 (0x0280) becomes 0x02, 0x80. Bits
    // above the low sixteen are dropped.
    auto hi = [](int v) { return static_cast<unsigned char>((v >> 8) & 0xFF); };
    auto lo = [](int v) { return static_cast<unsigned char>(v & 0xFF); };
    return {0xFF, 0xD8, hi(size.w), lo(size.w), hi(size.h), lo(size.h), 0xFF, 0xD9};
}

bool MemoryFileWriter::write(const std::string& path, const std::vector<unsigned char>& bytes) {
    ++writes;
    // A failed write is counted but leaves earlier content under the same path as it was; a
    // successful one replaces it.
    if (fail) return false;
    files[path] = bytes;
    return true;
}

void RecordingPortalLoader::load(const std::string& url, std::function<void(const PortalLoad&)> complete) {
    // Throws before recording, so a load that could not start leaves no entry in `loads`.
    if (failToStart) throw std::runtime_error("the portal client's loading cannot start");
    loads.push_back({url, std::move(complete)});
}

HeadlessPlatform::HeadlessPlatform() {
    // Set before the library is read, so that lines logged during loading are kept too. The sink
    // captures `this`, which is why the destructor has to clear it.
    setDebugLogSink([this](const std::string& line) { log.push_back(line); });
    library.loadFolder(assetFolder() + "/symbols");
}

HeadlessPlatform::~HeadlessPlatform() { setDebugLogSink(nullptr); }

void HeadlessPlatform::finishLoading(double total, int steps) {
    // Counts from 1 so the last notice equals the total: 100 in 4 steps reports 25, 50, 75, 100.
    // With zero steps only the completion is sent.
    for (int i = 1; i <= steps; ++i)
        if (onProgress) onProgress(total * i / steps, total);
    if (onLoaded) onLoaded();
}

void HeadlessPlatform::frameAt(double ms) {
    // The clock is set first, so code run by this frame already reads the new time.
    clk.ms = ms;
    stage_.frame();
}

void HeadlessPlatform::frames(int n, double ms) {
    for (int i = 0; i < n; ++i) frameAt(ms);
}

DisplayObject& HeadlessPlatform::at(const std::string& path) {
    auto o = stage_.root().find(path);
    if (!o) throw std::runtime_error("no display object at " + path);
    return *o;
}

bool HeadlessPlatform::send(const std::string& path, PointerType type, double lx, double ly) {
    DisplayObject& o = at(path);
    DisplayObject* l = listenerFor(&o, type);
    if (!l) return false;
    PointerEvent e;
    e.type = type;
    // The position is local to the named object, and that object stays the target even when an
    // ancestor is the one listening.
    o.localToStage(lx, ly, e.stageX, e.stageY);
    e.target = &o;
    // Holds the listener for the length of the dispatch, since a handler may drop the last other
    // reference to it.
    DisplayPtr keep = l->shared_from_this();
    keep->dispatch(e);
    return true;
}

bool HeadlessPlatform::release(const std::string& path) { return send(path, PointerType::Release, 0, 0); }
bool HeadlessPlatform::pressAt(const std::string& path, double lx, double ly) {
    return send(path, PointerType::Press, lx, ly);
}
bool HeadlessPlatform::hover(const std::string& path) { return send(path, PointerType::Over, 0, 0); }
bool HeadlessPlatform::out(const std::string& path) { return send(path, PointerType::Out, 0, 0); }
bool HeadlessPlatform::doubleClick(const std::string& path) { return send(path, PointerType::DoubleClick, 0, 0); }

void HeadlessPlatform::clickAt(double sx, double sy) {
    stage_.pointerDown(sx, sy);
    stage_.pointerUp(sx, sy, clk.ms);
}

bool HeadlessPlatform::logged(const std::string& part) const {
    for (const auto& l : log)
        if (l.find(part) != std::string::npos) return true;
    return false;
}

}  // namespace tv
