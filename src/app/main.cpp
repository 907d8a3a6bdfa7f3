// The desktop game: opens the window, loads the content behind the progress bar, then runs the frame loop,
// pumping SDL's events into the display tree and drawing it once per display frame.
#include <SDL.h>
#include <SDL_image.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/DebugLog.h"
#include "platform/Http.h"
#include "platform/Portal.h"
#include "platform/RunLock.h"
#include "platform/SymbolLibrary.h"
#include "platform/sdl/SdlLifecycle.h"
#include "platform/sdl/SdlPlatform.h"
#include "platform/sdl/SdlRenderer.h"
#include "shell/Main.h"
#include "shell/SoundMgr.h"

namespace {

// Developer options; none of them is a game feature.
struct Options {
    std::string screenshot;    // --screenshot FILE: the drawing of one frame as a BMP
    long screenshotFrame = 1;  // --screenshot-frame N
    long quitAfter = 0;        // --quit-after-frames N: end the app after frame N (0: never)
    std::string db;            // --db FILE: the save database (default: saves.db in the user data folder)
};

bool positive(const char* s, long& out) {
    const char* end = s + std::strlen(s);
    auto [p, ec] = std::from_chars(s, end, out);
    return ec == std::errc() && p == end && out > 0;
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool hasValue = i + 1 < argc;
        if (a == "--screenshot" && hasValue) {
            o.screenshot = argv[++i];
        } else if (a == "--screenshot-frame" && hasValue && positive(argv[i + 1], o.screenshotFrame)) {
            ++i;
        } else if (a == "--quit-after-frames" && hasValue && positive(argv[i + 1], o.quitAfter)) {
            ++i;
        } else if (a == "--db" && hasValue) {
            o.db = argv[++i];
        } else if (a == "--leaderboard" || a.rfind("--leaderboard=", 0) == 0) {
            // Read by the platform, which also reports a missing or bad address.
            if (a == "--leaderboard" && hasValue) ++i;
        } else if (a == "--portal" || a.rfind("--portal=", 0) == 0) {
            // The same for the portal client's address.
            if (a == "--portal" && hasValue) ++i;
        } else {
            std::fprintf(stderr,
                         "tolvaren: unknown or incomplete option %s\n"
                         "Options: --db FILE, --leaderboard URL, --portal URL\n"
                         "Developer options: --screenshot FILE [--screenshot-frame N] [--quit-after-frames N]\n",
                         argv[i]);
            return false;
        }
    }
    return true;
}

// The sounds the game makes, made once while loading.
std::vector<std::string> soundSymbols() {
    std::vector<std::string> s{"IntroSound"};
#define TV_CUE_SYMBOL(cue, field, vol, sym) s.push_back(sym);
    TV_INTRO_CUES(TV_CUE_SYMBOL)
    TV_SOUND_CUES(TV_CUE_SYMBOL)
#undef TV_CUE_SYMBOL
    return s;
}

// Tells the player of something that ends the run or costs it its progress: on standard error, and in a
// message box (over `parent` when given) where there is a display to show one.
void tell(const char* title, const std::string& text, SDL_Window* parent) {
    std::fprintf(stderr, "%s\n", text.c_str());
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text.c_str(), parent);
}

bool saveScreenshot(SDL_Renderer* r, const std::string& path) {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(r, &w, &h) != 0 || w <= 0 || h <= 0) return false;
    SDL_Surface* shot = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!shot) return false;
    SDL_FillRect(shot, nullptr, SDL_MapRGB(shot->format, 0, 0, 0));
    SDL_Rect all{0, 0, w, h};
    bool ok = SDL_RenderReadPixels(r, &all, SDL_PIXELFORMAT_ARGB8888, shot->pixels, shot->pitch) == 0;
    if (ok) {
        // Plain 24-bit pixels: the simplest BMP for any viewer; a name ending in .png writes a PNG instead.
        bool png = path.size() >= 4 && SDL_strcasecmp(path.c_str() + path.size() - 4, ".png") == 0;
        SDL_Surface* rgb = SDL_ConvertSurfaceFormat(shot, png ? SDL_PIXELFORMAT_RGB24 : SDL_PIXELFORMAT_BGR24, 0);
        ok = rgb && (png ? IMG_SavePNG(rgb, path.c_str()) : SDL_SaveBMP(rgb, path.c_str())) == 0;
        SDL_FreeSurface(rgb);
    }
    SDL_FreeSurface(shot);
    return ok;
}

class App {
public:
    // `saves`: the save database, which this run holds the lock of.
    App(SDL_Window* w, SDL_Renderer* r, const Options& o, const std::string& saves, int argc, char** argv)
        : window_(w), sdl_(r), opt_(o), renderer_(r), game_(platform_), stage_(platform_.stage()) {
        platform_.leaderboard = tv::leaderboardBase(argc, argv);
        if (auto portal = tv::portalAddress(argc, argv)) platform_.parameters["pendralux_api_path"] = *portal;
        platform_.openStores(saves);
        renderer_.useLibrary(&platform_.symbols());
        SDL_RendererInfo info{};
        SDL_GetRendererInfo(r, &info);
        const char* driver = SDL_GetCurrentVideoDriver();
        bool virtualDisplay = driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
        vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) && !(info.flags & SDL_RENDERER_SOFTWARE) && !virtualDisplay;
        SDL_DisplayMode mode{};
        int refresh = vsync_ && SDL_GetWindowDisplayMode(w, &mode) == 0 && mode.refresh_rate > 0 ? mode.refresh_rate : 60;
        periodMs_ = 1000.0 / refresh;
        tv::debugLog("assets: " + tv::assetFolder());
        tv::debugLog(std::string("window: renderer ") + (info.name ? info.name : "?") + ", video " +
                     (driver ? driver : "?") + (vsync_ ? ", vsync at " + std::to_string(refresh) + " Hz" : ", paced at 60 Hz"));
    }

    int run() {
        if (!load()) return 0;  // closed while loading
        while (!platform_.exitRequested()) {
            Uint64 start = SDL_GetPerformanceCounter();
            platform_.beginFrame();
            SDL_Event e;
            while (!platform_.exitRequested() && SDL_PollEvent(&e)) handle(e);
            if (platform_.exitRequested()) break;
            stage_.frame();
            platform_.endFrame();
            platform_.http().poll();
            if (platform_.exitRequested()) break;
            ++frame_;
            followFocus();
            // The game steps every frame; the window is drawn only when what it shows has changed. What
            // is drawn is the very list the fingerprint was made of.
            const bool shot = !opt_.screenshot.empty() && frame_ == opt_.screenshotFrame;
            const uint64_t shown = renderer_.signature(stage_);
            if (redraw_ || shot || shown != drawn_) {
                renderer_.drawPainted();
                if (shot && !saveScreenshot(sdl_, opt_.screenshot)) {
                    tv::debugLog("screenshot: cannot write " + opt_.screenshot + ": " + SDL_GetError());
                    failed_ = true;
                }
                SDL_RenderPresent(sdl_);
                drawn_ = shown;
                redraw_ = false;
            }
            if (opt_.quitAfter > 0 && frame_ >= opt_.quitAfter) break;
            pace(start);
        }
        // An Exit press saves inside the frame it ends. This is the run's last commit: one that fails is told
        // before the window closes, with why.
        if (!platform_.endFrame()) {
            const char* why = tv::Main::troubleReason(platform_.stores().status().trouble);
            tell("Tolvaren: progress not saved",
                 std::string("Tolvaren could not save your progress: ") + (*why ? why : "the save file cannot be written") +
                     ".\nWhat was saved before is kept.",
                 window_);
            failed_ = true;
        }
        return failed_ ? 1 : 0;
    }

private:
    // Content loading behind the progress bar; the window keeps answering and can be closed meanwhile.
    bool load() {
        Uint64 lastDraw = 0;
        auto between = [&] {
            SDL_Event e;
            while (SDL_PollEvent(&e)) {
                if (e.type == SDL_QUIT) platform_.exit();
                renderer_.onRenderEvent(e);
            }
            Uint64 now = SDL_GetPerformanceCounter();
            if (lastDraw == 0 || (now - lastDraw) * 30 >= SDL_GetPerformanceFrequency()) {
                renderer_.draw(stage_);
                SDL_RenderPresent(sdl_);
                lastDraw = now;
            }
            return !platform_.exitRequested();
        };
        if (!platform_.loadContent(soundSymbols(), between)) return false;
        renderer_.draw(stage_);
        SDL_RenderPresent(sdl_);
        if (platform_.onLoaded) platform_.onLoaded();
        return !platform_.exitRequested();
    }

    // A pointer outside the stage (over the letterbox) is over nothing of the game.
    static void toStage(int x, int y, double& sx, double& sy) {
        bool inside = x >= 0 && y >= 0 && x < tv::Stage::Width && y < tv::Stage::Height;
        sx = inside ? x : -1e6;
        sy = inside ? y : -1e6;
    }

    void handle(const SDL_Event& e) {
        double x, y;
        switch (e.type) {
            case SDL_QUIT:
                // In play, closing the window is the Exit button: a manual save, then the end.
                if (!stage_.close()) platform_.exit();
                break;
            case SDL_MOUSEMOTION:
                toStage(e.motion.x, e.motion.y, x, y);
                stage_.pointerMove(x, y);
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button != SDL_BUTTON_LEFT) break;
                toStage(e.button.x, e.button.y, x, y);
                stage_.pointerDown(x, y);
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.button != SDL_BUTTON_LEFT) break;
                toStage(e.button.x, e.button.y, x, y);
                // The tree tells a double click from two releases by the wall clock.
                stage_.pointerUp(x, y, platform_.clock().nowMs());
                break;
            case SDL_KEYDOWN:
                if (int code = keyCode(e.key.keysym.sym); code && !e.key.repeat) stage_.keyDown(code);
                if (e.key.keysym.sym == SDLK_BACKSPACE && typing_) stage_.backspace();
                break;
            case SDL_KEYUP:
                if (int code = keyCode(e.key.keysym.sym)) stage_.keyUp(code);
                break;
            case SDL_TEXTINPUT:
                if (typing_) stage_.textTyped(e.text.text);
                break;
            case SDL_WINDOWEVENT:
                lifecycle_.windowEvent(e, stage_);
                // The window's pixels were lost or resized: the next frame draws whatever it shows.
                if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                    redraw_ = true;
                break;
            case SDL_RENDER_TARGETS_RESET:
            case SDL_RENDER_DEVICE_RESET:
                renderer_.onRenderEvent(e);
                redraw_ = true;
                break;
            default: break;
        }
    }

    // The keys the game reads: either control key, C and V (copy and paste with it), and the device's back
    // key (no desktop key is one).
    static int keyCode(SDL_Keycode k) {
        if (k == SDLK_LCTRL || k == SDLK_RCTRL) return tv::Key::Control;
        if (k == SDLK_c) return tv::Key::C;
        if (k == SDLK_v) return tv::Key::V;
        if (k == SDLK_AC_BACK) return tv::Key::Back;
        return 0;
    }

    // Text input (and the on-screen keyboard or input method where there is one) only while an input
    // field has the focus.
    void followFocus() {
        tv::DisplayPtr f = stage_.focus();
        bool want = f && f->isText && f->input && f->shownOnStage();
        if (want == typing_) return;
        typing_ = want;
        if (!want) {
            SDL_StopTextInput();
            return;
        }
        double sx, sy, ex, ey;
        f->localToStage(0, 0, sx, sy);
        f->localToStage(f->look.w, f->look.h, ex, ey);
        int wx, wy, wx2, wy2;
        SDL_RenderLogicalToWindow(sdl_, static_cast<float>(sx), static_cast<float>(sy), &wx, &wy);
        SDL_RenderLogicalToWindow(sdl_, static_cast<float>(ex), static_cast<float>(ey), &wx2, &wy2);
        SDL_Rect rect{wx, wy, wx2 - wx, wy2 - wy};
        SDL_SetTextInputRect(&rect);
        SDL_StartTextInput();
    }

    // Frames come at the display's rate; without vsync, the rest of each frame's time is slept away.
    void pace(Uint64 start) {
        double freq = static_cast<double>(SDL_GetPerformanceFrequency());
        double spent = static_cast<double>(SDL_GetPerformanceCounter() - start) * 1000.0 / freq;
        double rest = periodMs_ - spent;
        if (vsync_) rest -= 1;  // leave the last moment to the display
        if (rest >= 1) SDL_Delay(static_cast<Uint32>(rest));
    }

    SDL_Window* window_;
    SDL_Renderer* sdl_;
    Options opt_;
    tv::SdlPlatform platform_;
    tv::SdlRenderer renderer_;
    tv::Main game_;
    tv::Stage& stage_;
    tv::SdlLifecycle lifecycle_;
    bool vsync_ = false, typing_ = false, failed_ = false;
    bool redraw_ = true;   // draw the next frame whatever its fingerprint
    uint64_t drawn_ = 0;   // the fingerprint of the frame last drawn
    double periodMs_ = 1000.0 / 60;
    long frame_ = 0;
};

bool set(const char* var) {
    const char* v = std::getenv(var);
    return v && *v;
}

// Whether the environment names a display to open the window on. Without one, SDL would fall back on an
// invisible window (or print its libraries' complaints); the player gets a plain word instead.
bool haveDisplay() {
    if (set("SDL_VIDEODRIVER") || set("DISPLAY") || set("WAYLAND_DISPLAY")) return true;
#if defined(__linux__) && !defined(__ANDROID__)
    return false;
#else
    return true;
#endif
}

// SDL on one of its invisible drivers without being asked for it: no display either.
bool invisibleUnasked() {
    if (set("SDL_VIDEODRIVER")) return false;
    const char* d = SDL_GetCurrentVideoDriver();
    return d && (std::strcmp(d, "offscreen") == 0 || std::strcmp(d, "dummy") == 0);
}

// Chooses the assets folder for the run, or says plainly where the symbol library was looked for.
bool findAssets() {
    char* base = SDL_GetBasePath();
    std::vector<std::string> tried = tv::assetFolderChoices(std::getenv("TOLVAREN_ASSETS"), base);
    SDL_free(base);
    std::string folder = tv::firstAssetFolder(tried);
    if (!folder.empty()) {
        tv::useAssetFolder(folder);
        return true;
    }
    std::string where;
    for (const auto& t : tried) where += "  " + t + "\n";
    std::fprintf(stderr,
                 "Tolvaren cannot find its symbol library (symbols/*.json) in any of these folders:\n%s"
                 "Install the game again, or set TOLVAREN_ASSETS to the folder that holds it.\n",
                 where.c_str());
    return false;
}

void noDisplay(const char* why) {
    std::fprintf(stderr,
                 "Tolvaren cannot open its window: %s.\n"
                 "Run it from a desktop session, or under a virtual display:\n"
                 "  xvfb-run -s '-screen 0 1024x768x24' build/tolvaren\n",
                 why);
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    if (!parse(argc, argv, opt)) return 2;
    if (!findAssets()) return 1;

    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (!haveDisplay()) {
        noDisplay("there is no display");
        return 1;
    }
    // An X display alone: only X is tried, so a display that cannot be opened is not followed by the
    // complaints of the other drivers' libraries.
    if (set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("SDL_VIDEODRIVER")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        noDisplay("the display cannot be opened");
        return 1;
    }
    if (invisibleUnasked()) {
        SDL_Quit();
        noDisplay("there is no display");
        return 1;
    }
    SDL_StopTextInput();  // on until an input field takes the focus

    // One copy of the game per save file: a second one (a double click too many) touches neither the saves nor
    // the debug log of the first. The lock is held until the end of main, after every database handle is closed.
    const std::string saves = tv::saveFilePath(opt.db);
    tv::RunLock lock(saves + ".lock", saves);
    if (lock.state() == tv::RunLock::State::Taken) {
        tell("Tolvaren is already running",
             "Tolvaren is already running with these saves (" + saves +
                 ").\nSwitch to its window, or close it before starting the game again.",
             nullptr);
        SDL_Quit();
        return 1;
    }

    int code = 1;
    SDL_Window* window = SDL_CreateWindow("Tolvaren", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1024, 768,
                                          SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    SDL_Renderer* renderer = nullptr;
    if (window) {
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
        if (!renderer) renderer = SDL_CreateRenderer(window, -1, 0);
        if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!window || !renderer) {
        std::fprintf(stderr, "Tolvaren cannot open its window (%s).\n", SDL_GetError());
    } else {
        try {
            auto app = std::make_unique<App>(window, renderer, opt, saves, argc, argv);
            tv::debugLog("saves: " + lock.note() +
                         (lock.state() == tv::RunLock::State::Held ? "" : "; a second copy of the game is not kept out"));
            code = app->run();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "Tolvaren stopped: %s\n", e.what());
            code = 1;
        }
    }
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
    return code;
}
