// The real game as the player starts it: its own process, a window on a virtual display (Xvfb when the
// machine has it, SDL's offscreen driver otherwise), no sound device. Its screenshot developer option shows
// what the window drew; the test reads that BMP itself.
#include <gtest/gtest.h>

#ifdef TOLVAREN_EXE

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "character/Duel.h"
#include "platform/Headless.h"
#include "platform/SqliteStore.h"
#include "platform/Value.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string d; std::getline(dirs, d, ':');) {
        fs::path p = fs::path(d.empty() ? "." : d) / name;
        if (::access(p.c_str(), X_OK) == 0) return p.string();
    }
    return "";
}

// This process's environment without the given variables, plus the given settings.
std::vector<std::string> environment(const std::vector<std::string>& drop, const std::vector<std::string>& add) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        std::string key = kv.substr(0, kv.find('='));
        bool dropped = false;
        for (const auto& d : drop) dropped = dropped || key == d;
        if (!dropped) env.push_back(kv);
    }
    env.insert(env.end(), add.begin(), add.end());
    return env;
}

// Starts a program with its output (both streams) going to `out`, in the folder `cwd` when one is given.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& out,
            const fs::path& cwd = {}) {
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    return pid;
}

// Waits for the process to end, at most `seconds`; past that it is killed. Returns whether it ended by
// itself, with its wait status.
bool waitFor(pid_t pid, double seconds, int& status) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) return true;
        if (r < 0) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return false;
}

// A virtual X display of our own on the first free display number (the server picks it and tells us).
class VirtualDisplay {
public:
    VirtualDisplay(const std::string& xvfb, const fs::path& log) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        pid_ = spawn({xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                     environment({}, {}), log);
        ::close(fds[1]);
        std::string got;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (pid_ > 0 && got.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char buf[32];
            ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<std::size_t>(n));
        }
        ::close(fds[0]);
        if (got.find('\n') != std::string::npos) name_ = ":" + got.substr(0, got.find('\n'));
    }
    ~VirtualDisplay() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status;
        waitFor(pid_, 5, status);
    }
    const std::string& name() const { return name_; }  // empty when the server did not come up

private:
    pid_t pid_ = -1;
    std::string name_;
};

struct Rgb {
    int r, g, b;
};

// An uncompressed 24- or 32-bit BMP, as SDL writes them.
struct Bitmap {
    int w = 0, h = 0;
    std::vector<Rgb> px;  // top row first

    std::string read(const std::string& bytes) {
        auto u16 = [&](std::size_t o) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[o]) | static_cast<uint8_t>(bytes[o + 1]) << 8); };
        auto u32 = [&](std::size_t o) { return u16(o) | u16(o + 2) << 16; };
        if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return "not a BMP file";
        uint32_t offset = u32(10);
        int32_t width = static_cast<int32_t>(u32(18)), height = static_cast<int32_t>(u32(22));
        uint32_t bpp = u16(28), compression = u32(30);
        if (bpp != 24 && bpp != 32) return "unexpected " + std::to_string(bpp) + " bits per pixel";
        if (compression != 0 && !(compression == 3 && bpp == 32)) return "compressed BMP";
        if (width <= 0 || height == 0 || width > 20000 || std::abs(height) > 20000) return "bad size";
        w = width;
        h = std::abs(height);
        std::size_t stride = (static_cast<std::size_t>(w) * (bpp / 8) + 3) / 4 * 4;
        if (bytes.size() < offset + stride * static_cast<std::size_t>(h)) return "BMP file cut short";
        px.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
        for (int y = 0; y < h; ++y) {
            std::size_t row = offset + stride * static_cast<std::size_t>(height > 0 ? h - 1 - y : y);
            for (int x = 0; x < w; ++x) {
                std::size_t o = row + static_cast<std::size_t>(x) * (bpp / 8);
                px[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] =
                    Rgb{static_cast<uint8_t>(bytes[o + 2]), static_cast<uint8_t>(bytes[o + 1]), static_cast<uint8_t>(bytes[o])};
            }
        }
        return "";
    }

    // The share of pixels within `tol` of a colour, in the part of the stage (in stage units) given.
    double share(Rgb c, int tol, double x0 = 0, double y0 = 0, double x1 = 800, double y1 = 600) const {
        int ax = static_cast<int>(x0 / 800 * w), bx = static_cast<int>(x1 / 800 * w);
        int ay = static_cast<int>(y0 / 600 * h), by = static_cast<int>(y1 / 600 * h);
        long n = 0, all = 0;
        for (int y = ay; y < by; ++y)
            for (int x = ax; x < bx; ++x) {
                const Rgb& p = px[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)];
                ++all;
                n += std::abs(p.r - c.r) <= tol && std::abs(p.g - c.g) <= tol && std::abs(p.b - c.b) <= tol;
            }
        return all ? static_cast<double>(n) / static_cast<double>(all) : 0;
    }
};

struct TempDir {
    fs::path path;
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "tolvaren-window-XXXXXX").string();
        if (::mkdtemp(tmpl.data())) path = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

const std::vector<std::string> DisplayVars = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "SDL_AUDIODRIVER",
                                              "XAUTHORITY", "XDG_DATA_HOME", "ASAN_OPTIONS", "TOLVAREN_ASSETS"};

// The game's surroundings for a run in `tmp`: its user data folder there, no sound device, and a virtual
// display, started into `xvfb` when the machine has Xvfb.
std::vector<std::string> gameSurroundings(const TempDir& tmp, std::unique_ptr<VirtualDisplay>& xvfb) {
    std::vector<std::string> add = {"SDL_AUDIODRIVER=dummy", "XDG_DATA_HOME=" + tmp.path.string()};
#ifdef __SANITIZE_ADDRESS__
    // The sanitizer build of the game still stops at the first bad memory access; only the leak report is
    // off, because the system's GL and D-Bus libraries leave blocks behind that are none of the game's.
    add.push_back("ASAN_OPTIONS=detect_leaks=0:abort_on_error=1");
#endif
    std::string server = findProgram("Xvfb");
    if (!server.empty()) {
        xvfb = std::make_unique<VirtualDisplay>(server, tmp.path / "xvfb.log");
        if (xvfb->name().empty()) std::printf("Xvfb did not start (%s); using the offscreen driver\n", slurp(tmp.path / "xvfb.log").c_str());
    }
    if (xvfb && !xvfb->name().empty())
        add.push_back("DISPLAY=" + xvfb->name());
    else
        add.push_back("SDL_VIDEODRIVER=offscreen");
    return add;
}

// Runs the game (or a command that runs it) to its end, at most two minutes; gives its output.
std::string runToEnd(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& out,
                     int& status, const fs::path& cwd = {}) {
    pid_t pid = spawn(args, env, out, cwd);
    status = -1;
    if (pid <= 0) return "cannot start " + args[0];
    bool ended = waitFor(pid, 120, status);
    std::string said = slurp(out);
    if (!ended) return "the game did not end by itself; its output:\n" + said;
    if (!WIFEXITED(status)) return "the game was killed by signal " + std::to_string(WTERMSIG(status)) + "; its output:\n" + said;
    return said;
}

// A command line that runs `args` with the source tree's assets out of view (an empty folder mounted over
// them in a mount namespace of its own), or none when this machine gives no such namespace.
std::vector<std::string> withoutSourceAssets(const std::vector<std::string>& args, const fs::path& scratch) {
    std::string unshare = findProgram("unshare");
    if (unshare.empty()) return {};
    std::vector<std::string> cmd = {unshare, "--map-root-user", "--mount", "/bin/sh", "-c",
                                    "mount -t tmpfs none \"$0\" && exec \"$@\"", TOLVAREN_ASSET_DIR};
    int status = 0;
    std::vector<std::string> probe = cmd;
    probe.push_back("/bin/true");
    pid_t pid = spawn(probe, environment({}, {}), scratch / "unshare.txt");
    if (pid <= 0 || !waitFor(pid, 30, status) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    cmd.insert(cmd.end(), args.begin(), args.end());
    return cmd;
}

// The title screen as the window draws it.
// `said` is what the game wrote meanwhile.
void expectTitle(const Bitmap& bmp, const std::string& said) {
    EXPECT_EQ(bmp.w * 3, bmp.h * 4) << "the 1024 x 768 window shows the stage without letterbox";
    ASSERT_GE(bmp.w, 400);
    // The title's dark blue fills most of the stage, the intro's near-black none of it.
    EXPECT_GT(bmp.share({0x14, 0x21, 0x3D}, 10), 0.6);
    EXPECT_LT(bmp.share({0x05, 0x07, 0x0F}, 4), 0.05);
    // The gold title text where the title is, and none of it between the subtitle and the button.
    EXPECT_GT(bmp.share({0xF2, 0xC9, 0x4C}, 40, 250, 150, 550, 230), 0.05);
    EXPECT_LT(bmp.share({0xF2, 0xC9, 0x4C}, 40, 0, 280, 800, 390), 0.001);
    // The Begin button: its brown face, and its light label on it.
    EXPECT_GT(bmp.share({0x6B, 0x4A, 0x1F}, 12, 324, 404, 476, 444), 0.6);
    EXPECT_GT(bmp.share({0xFF, 0xF4, 0xD0}, 40, 330, 404, 470, 444), 0.03);
    // Its pictures from the icon set, found beside the symbol library: the castle's dark silhouette in the
    // lower left, and none of that dark on the open sky above it.
    EXPECT_GT(bmp.share({0x0C, 0x15, 0x28}, 4, 60, 420, 240, 560), 0.4);
    EXPECT_LT(bmp.share({0x0C, 0x15, 0x28}, 4, 0, 0, 800, 140), 0.001);
    EXPECT_EQ(said.find("no icon"), std::string::npos) << said;
}

}  // namespace

TEST(Window, GameShowsTheTitleAndEndsCleanly) {
    TempDir tmp;
    ASSERT_FALSE(tmp.path.empty());
    std::unique_ptr<VirtualDisplay> xvfb;
    std::vector<std::string> add = gameSurroundings(tmp, xvfb);

    fs::path shot = tmp.path / "title.bmp", out = tmp.path / "out.txt";
    // The game's own option comes along too (an address it refuses, so that nothing is ever sent).
    int status = 0;
    std::string said = runToEnd({TOLVAREN_EXE, "--leaderboard", "none", "--screenshot", shot.string(), "--screenshot-frame",
                                 "130", "--quit-after-frames", "135"},
                                environment(DisplayVars, add), out, status);
    ASSERT_TRUE(WIFEXITED(status)) << said;
    EXPECT_EQ(WEXITSTATUS(status), 0) << said;

    // The debug log goes to the user data folder as well as to the output.
    EXPECT_NE(slurp(tmp.path / "Tolvaren" / "Tolvaren" / "debug.log").find("window: renderer"), std::string::npos);

    Bitmap bmp;
    std::string why = bmp.read(slurp(shot));
    ASSERT_EQ(why, "") << said;
    expectTitle(bmp, said);
}

#ifdef TOLVAREN_BUILD_DIR
TEST(Install, InstalledCopyStartsFromAnyFolderWithItsOwnAssets) {
    TempDir tmp;
    ASSERT_FALSE(tmp.path.empty());
    fs::path prefix = tmp.path / "prefix", away = tmp.path / "away";
    fs::create_directories(away);
    int status = 0;
    std::string said = runToEnd({TOLVAREN_CMAKE, "--install", TOLVAREN_BUILD_DIR, "--prefix", prefix.string()},
                                environment({}, {}), tmp.path / "install.txt", status);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
    for (const char* f : {"bin/tolvaren", "share/tolvaren/symbols/shell.json",
                          "share/tolvaren/icons/node_modules/@iconify-json/game-icons/icons.json",
                          "share/applications/tolvaren.desktop",
                          "share/icons/hicolor/scalable/apps/tolvaren.svg"})
        EXPECT_TRUE(fs::is_regular_file(prefix / f)) << f << " is not installed";

    std::string validate = findProgram("desktop-file-validate");
    EXPECT_FALSE(validate.empty()) << "desktop-file-validate is missing (scripts/setup.sh installs it)";
    if (!validate.empty()) {
        said = runToEnd({validate, (prefix / "share/applications/tolvaren.desktop").string()}, environment({}, {}),
                        tmp.path / "validate.txt", status);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
        EXPECT_EQ(said, "") << "hints and warnings too";
    }

    // Started from another folder, with no TOLVAREN_ASSETS and the build's own assets out of view where the
    // machine allows it; the debug log says which folder it took either way.
    std::unique_ptr<VirtualDisplay> xvfb;
    std::vector<std::string> add = gameSurroundings(tmp, xvfb);
    fs::path shot = tmp.path / "title.bmp";
    std::vector<std::string> game = {(prefix / "bin/tolvaren").string(), "--leaderboard", "none", "--screenshot",
                                     shot.string(), "--screenshot-frame", "130", "--quit-after-frames", "135"};
    std::vector<std::string> hidden = withoutSourceAssets(game, tmp.path);
    if (hidden.empty()) std::printf("no mount namespace here: the build's assets stay in view\n");
    said = runToEnd(hidden.empty() ? game : hidden, environment(DisplayVars, add), tmp.path / "out.txt", status, away);
    ASSERT_TRUE(WIFEXITED(status)) << said;
    EXPECT_EQ(WEXITSTATUS(status), 0) << said;
    EXPECT_NE(said.find("assets: " + (prefix / "share/tolvaren").string() + "\n"), std::string::npos) << said;
    Bitmap bmp;
    ASSERT_EQ(bmp.read(slurp(shot)), "") << said;
    expectTitle(bmp, said);
}

TEST(Install, WithoutTheIconSetConfiguringAndInstallingSayThePicturesAreMissing) {
    TempDir tmp;
    ASSERT_FALSE(tmp.path.empty());
    // A copy of the source tree as git holds it, without the fetched set; the built game stands in for its
    // build, which installing needs but configuring does not make.
    const fs::path source = fs::path(TOLVAREN_ASSET_DIR).parent_path(), copy = tmp.path / "src", build = tmp.path / "build";
    for (const char* part : {"CMakeLists.txt", "src", "tests", "fuzz", "bench", "dist", "assets/symbols",
                             "assets/icons/package.json", "assets/icons/package-lock.json"}) {
        fs::create_directories((copy / part).parent_path());
        fs::copy(source / part, copy / part, fs::copy_options::recursive);
    }
    int status = 0;
    std::string said = runToEnd({TOLVAREN_CMAKE, "-S", copy.string(), "-B", build.string(), "-DTOLVAREN_BENCH=OFF"},
                                environment({}, {}), tmp.path / "configure.txt", status);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
    auto warns = [](const std::string& out) {
        return out.find("CMake Warning") != std::string::npos && out.find("pictures will be missing") != std::string::npos &&
               out.find("scripts/setup.sh") != std::string::npos;
    };
    EXPECT_TRUE(warns(said)) << said;

    fs::copy_file(TOLVAREN_EXE, build / "tolvaren");
    said = runToEnd({TOLVAREN_CMAKE, "--install", build.string(), "--prefix", (tmp.path / "prefix").string()},
                    environment({}, {}), tmp.path / "install.txt", status);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
    EXPECT_TRUE(warns(said)) << said;
    EXPECT_TRUE(fs::is_regular_file(tmp.path / "prefix/share/tolvaren/symbols/shell.json"));
}
#endif

TEST(Install, WithoutAssetsSaysWhereItLooked) {
    TempDir tmp;
    ASSERT_FALSE(tmp.path.empty());
    // A copy of the game in a prefix of its own with nothing beside it, a TOLVAREN_ASSETS without a library.
    fs::path prefix = tmp.path / "prefix", bogus = tmp.path / "art";
    fs::create_directories(prefix / "bin");
    fs::create_directories(bogus / "symbols");
    fs::copy_file(TOLVAREN_EXE, prefix / "bin/tolvaren");
    std::vector<std::string> hidden = withoutSourceAssets({(prefix / "bin/tolvaren").string()}, tmp.path);
    if (hidden.empty()) GTEST_SKIP() << "no mount namespace here to put the build's assets out of view";
    int status = 0;
    std::string said = runToEnd(hidden, environment(DisplayVars, {"SDL_VIDEODRIVER=offscreen", "TOLVAREN_ASSETS=" + bogus.string(),
                                                                   "XDG_DATA_HOME=" + tmp.path.string()}),
                                tmp.path / "out.txt", status, tmp.path);
    ASSERT_TRUE(WIFEXITED(status)) << said;
    EXPECT_EQ(WEXITSTATUS(status), 1) << said;
    EXPECT_EQ(said,
              "Tolvaren cannot find its symbol library (symbols/*.json) in any of these folders:\n"
              "  " + bogus.string() + "\n"
              "  " + (prefix / "share/tolvaren").string() + "\n"
              "  " TOLVAREN_ASSET_DIR "\n"
              "Install the game again, or set TOLVAREN_ASSETS to the folder that holds it.\n");
}

TEST(Window, RefusesPlainlyWhereItCannotRun) {
    struct Case {
        const char* what;
        std::vector<std::string> args, add;
        int code;
        const char* says;
    } cases[] = {
        {"no display", {}, {}, 1, "xvfb-run"},
        {"an unknown option", {"--fullscreen"}, {"SDL_VIDEODRIVER=offscreen"}, 2, "--fullscreen"},
        {"a frame number that is no number", {"--quit-after-frames", "ten"}, {"SDL_VIDEODRIVER=offscreen"}, 2, "--quit-after-frames"},
    };
    for (const auto& c : cases) {
        TempDir tmp;
        ASSERT_FALSE(tmp.path.empty());
        std::vector<std::string> args{TOLVAREN_EXE};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::vector<std::string> add = c.add;
        add.push_back("XDG_DATA_HOME=" + tmp.path.string());
        pid_t pid = spawn(args, environment(DisplayVars, add), tmp.path / "out.txt");
        ASSERT_GT(pid, 0);
        int status = 0;
        ASSERT_TRUE(waitFor(pid, 60, status)) << c.what;
        std::string said = slurp(tmp.path / "out.txt");
        ASSERT_TRUE(WIFEXITED(status)) << c.what;
        EXPECT_EQ(WEXITSTATUS(status), c.code) << c.what << ": " << said;
        EXPECT_NE(said.find(c.says), std::string::npos) << c.what << ": " << said;
        // A plain word, not a library's complaint.
        EXPECT_LE(std::count(said.begin(), said.end(), '\n'), 3) << c.what << ": " << said;
    }
}

// A duel fought in the real window with the pointer, the keys and the desktop's clipboard: the own ID copied by
// a click, another character's ID pasted with Ctrl+V, the duel confirmed and won, and the win saved by Exit.
TEST(Window, ADuelByPointerKeysAndClipboard) {
    const std::string server = findProgram("Xvfb");
    for (const char* tool : {"Xvfb", "xdotool", "xclip"})
        ASSERT_FALSE(findProgram(tool).empty()) << tool << " is missing (scripts/setup.sh installs it)";
    TempDir tmp;
    ASSERT_FALSE(tmp.path.empty());
    VirtualDisplay xvfb(server, tmp.path / "xvfb.log");
    ASSERT_FALSE(xvfb.name().empty()) << slurp(tmp.path / "xvfb.log");
    const std::string display = "DISPLAY=" + xvfb.name();
    std::vector<std::string> add = {"SDL_AUDIODRIVER=dummy", "XDG_DATA_HOME=" + tmp.path.string(), display};
#ifdef __SANITIZE_ADDRESS__
    add.push_back("ASAN_OPTIONS=detect_leaks=0:abort_on_error=1");
#endif
    // Where the controls are on the stage, from the symbol library itself.
    tv::HeadlessPlatform lib;
    auto centre = [&](const std::string& symbol, double x, double y, const std::string& path) {
        tv::DisplayPtr o = lib.make(symbol);
        o->x = x;
        o->y = y;
        tv::DisplayPtr c = o->find(path);
        double sx = 0, sy = 0;
        if (c) c->localToStage(c->look.w / 2, c->look.h / 2, sx, sy);
        o.reset();
        return std::pair<double, double>{sx, sy};
    };
    const auto more = centre("OverlayAsset", 0, 0, "actionPanel/moreb");
    // The More panel waits 1000 units to the right of where it shows.
    const auto duel = centre("OverlayAsset", -1000, 0, "otherPanel/duelb");
    const auto exitb = centre("OverlayAsset", -1000, 0, "otherPanel/exitb");
    const auto own = centre("DuelPanelAsset", 220, 155, "dtb");
    const auto confirm = centre("DuelPanelAsset", 220, 155, "conb");
    const auto fight = centre("DuelConfirmAsset", 220, 155, "conb");
    const auto begin = centre("TitleScreenAsset", 0, 0, "beginb");
    const auto slot1 = centre("LoadScreenAsset", 0, 0, "c1s");
    const auto name = centre("CharacterScreenAsset", 0, 0, "nametb");
    const auto play = centre("CharacterScreenAsset", 0, 0, "playbutton");

    const fs::path db = tmp.path / "saves.db", shot = tmp.path / "title.bmp", out = tmp.path / "out.txt";
    // The screenshot of a frame after the title shows tells when the game takes the pointer.
    pid_t pid = spawn({TOLVAREN_EXE, "--db", db.string(), "--leaderboard", "none", "--screenshot", shot.string(),
                       "--screenshot-frame", "125"},
                      environment(DisplayVars, add), out);
    ASSERT_GT(pid, 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(shot) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(fs::exists(shot)) << slurp(out);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    // The tools on the game's display; the window fills the 1024 x 768 screen, the stage scaled by 1.28.
    auto run = [&](const std::string& cmd) { return std::system((display + " timeout 20 " + cmd).c_str()); };
    auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(400)); };
    auto click = [&](std::pair<double, double> at) {
        const std::string x = std::to_string(static_cast<int>(at.first * 1.28)),
                          y = std::to_string(static_cast<int>(at.second * 1.28));
        EXPECT_EQ(run("xdotool mousemove " + x + " " + y + " sleep 0.1 click 1"), 0);
        settle();
    };
    auto keys = [&](const std::string& k) {
        EXPECT_EQ(run("xdotool key --clearmodifiers " + k), 0);
        settle();
    };
    ASSERT_EQ(run("xdotool search --sync --name '^Tolvaren$' windowfocus --sync >/dev/null"), 0);
    click(begin);
    click(slot1);
    click(name);
    keys("BackSpace BackSpace BackSpace BackSpace");
    EXPECT_EQ(run("xdotool type Wren"), 0);
    settle();
    click(play);

    // The own ID, copied by a click, is on the desktop's clipboard.
    click(more);
    click(duel);
    click(own);
    const fs::path clip = tmp.path / "clip.txt";
    EXPECT_EQ(run("xclip -selection clipboard -o > " + clip.string()), 0);
    auto copied = tv::Duel::Parse(slurp(clip));
    ASSERT_TRUE(copied) << slurp(clip);
    EXPECT_EQ(copied->name, "Wren");
    EXPECT_EQ(copied->level, 1);

    // Another character's ID (one hit point, no damage) put there by another program, pasted and fought.
    std::ofstream(tmp.path / "rival.txt") << tv::Duel::MakeID(1, 0, 1, "Rival\tTab");
    EXPECT_EQ(run("xclip -selection clipboard -t UTF8_STRING -i " + (tmp.path / "rival.txt").string()), 0);
    keys("ctrl+v");
    click(confirm);  // the ID
    click(fight);    // the fair duel
    std::this_thread::sleep_for(std::chrono::seconds(3));
    click(more);
    click(exitb);  // saves, then ends the game
    int status = 0;
    const bool ended = waitFor(pid, 60, status);
    std::string said = slurp(out);
    ASSERT_TRUE(ended) << said;
    ASSERT_TRUE(WIFEXITED(status)) << said;
    EXPECT_EQ(WEXITSTATUS(status), 0) << said;

    tv::SqliteStoreProvider saves(db.string());
    auto slot = saves.open("char1");
    tv::Value rec = slot->data().get("char");
    ASSERT_TRUE(rec.isRecord()) << said;
    EXPECT_EQ(rec.record()->get("mname"), tv::Value("Wren"));
    EXPECT_EQ(rec.record()->get("dwon"), tv::Value(int32_t{1})) << said;
    EXPECT_EQ(rec.record()->get("dlost"), tv::Value(int32_t{0}));
    EXPECT_EQ(rec.record()->get("lastDuel"), tv::Value("Rival\tTab"));
}

#endif  // TOLVAREN_EXE
