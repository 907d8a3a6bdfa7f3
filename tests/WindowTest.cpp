// The real game as the player starts it: its own process, a window on a virtual display (Xvfb when the
// machine has it, SDL's offscreen driver otherwise), no sound device. Its screenshot developer option shows
// what the window drew; the test reads that BMP itself.
#include <gtest/gtest.h>

#ifdef TOLVAREN_EXE

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "ProcessFixture.h"
#include "character/Duel.h"
#include "platform/Headless.h"
#include "platform/SqliteStore.h"
#include "platform/Value.h"

using namespace tv::testing;

namespace {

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
    std::vector<std::string> add = quietGame(tmp.path);
    add.push_back(display);
    Desktop desk(display);
    const auto more = desk.centre("OverlayAsset", 0, 0, "actionPanel/moreb");
    // The More panel waits 1000 units to the right of where it shows.
    const auto duel = desk.centre("OverlayAsset", -1000, 0, "otherPanel/duelb");
    const auto exitb = desk.centre("OverlayAsset", -1000, 0, "otherPanel/exitb");
    const auto own = desk.centre("DuelPanelAsset", 220, 155, "dtb");
    const auto confirm = desk.centre("DuelPanelAsset", 220, 155, "conb");
    // A fair duel's confirmation closes up over the room of the warning it does not show.
    const tv::DisplayPtr dialog = desk.lib.make("DuelConfirmAsset");
    const double room = dialog->at("conb").y - dialog->at("dwtb").y;
    const auto fight = desk.centre("DuelConfirmAsset", 220, 155 - room, "conb");
    const auto begin = desk.centre("TitleScreenAsset", 0, 0, "beginb");
    const auto slot1 = desk.centre("LoadScreenAsset", 0, 0, "c1s");
    const auto name = desk.centre("CharacterScreenAsset", 0, 0, "nametb");
    const auto play = desk.centre("CharacterScreenAsset", 0, 0, "playbutton");

    const fs::path db = tmp.path / "saves.db", shot = tmp.path / "title.bmp", out = tmp.path / "out.txt";
    // The screenshot of a frame after the title shows tells when the game takes the pointer.
    pid_t pid = spawn({TOLVAREN_EXE, "--db", db.string(), "--leaderboard", "none", "--screenshot", shot.string(),
                       "--screenshot-frame", "125"},
                      environment(DisplayVars, add), out);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waitForFile(shot, 60)) << slurp(out);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(desk.run("xdotool search --sync --name '^Tolvaren$' windowfocus --sync >/dev/null"), 0);
    desk.click(begin);
    desk.click(slot1);
    desk.click(name);
    desk.keys("BackSpace BackSpace BackSpace BackSpace");
    EXPECT_EQ(desk.run("xdotool type Wren"), 0);
    desk.settle();
    desk.click(play);

    // The own ID, copied by a click, is on the desktop's clipboard.
    desk.click(more);
    desk.click(duel);
    desk.click(own);
    const fs::path clip = tmp.path / "clip.txt";
    EXPECT_EQ(desk.run("xclip -selection clipboard -o > " + clip.string()), 0);
    auto copied = tv::Duel::Parse(slurp(clip));
    ASSERT_TRUE(copied) << slurp(clip);
    EXPECT_EQ(copied->name, "Wren");
    EXPECT_EQ(copied->level, 1);

    // Another character's ID (one hit point, no damage) put there by another program, pasted and fought.
    std::ofstream(tmp.path / "rival.txt") << tv::Duel::MakeID(1, 0, 1, "Rival\tTab");
    EXPECT_EQ(desk.run("xclip -selection clipboard -t UTF8_STRING -i " + (tmp.path / "rival.txt").string()), 0);
    desk.keys("ctrl+v");
    desk.click(confirm);  // the ID
    desk.click(fight);    // the fair duel
    std::this_thread::sleep_for(std::chrono::seconds(3));
    desk.click(more);
    desk.click(exitb);  // saves, then ends the game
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
