// Pictures of screens drawn offscreen with the game's renderer and written as JPEG, and the desktop's stand-in
// for SMS and sharing (the clipboard), on SDL's dummy video driver: no display needed.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/DebugLog.h"
#include "platform/Headless.h"
#include "platform/sdl/SdlClipboard.h"
#include "platform/sdl/SdlDevice.h"
#include "platform/sdl/SdlPictures.h"
#include "DrawFixture.h"
#include "shell/Main.h"
#include "world/AchMgr.h"

using namespace tv;

namespace {

// The decoded picture, or none.
SDL_Surface* decode(const std::vector<unsigned char>& jpeg) {
    // SDL_RWFromConstMem reads from the vector's own memory without copying it, so the bytes must
    // stay alive until decoding ends. The 1 passed to IMG_LoadTyped_RW makes it close rw, on
    // failure too.
    SDL_RWops* rw = SDL_RWFromConstMem(jpeg.data(), static_cast<int>(jpeg.size()));
    SDL_Surface* s = rw ? IMG_LoadTyped_RW(rw, 1, "JPG") : nullptr;
    if (!s) return nullptr;
    // Brings the picture to four bytes a pixel, the layout pixel() relies on; a JPEG often loads
    // with three. The result is a surface of its own, which the caller frees.
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGB888, 0);
    SDL_FreeSurface(s);
    return rgb;
}

uint32_t pixel(SDL_Surface* s, int x, int y) {
    // Rows are pitch bytes apart, which may be more than width times 4, so the row is found by
    // pitch and only the column by pixel size.
    auto* row = static_cast<const uint8_t*>(s->pixels) + y * s->pitch;
    uint32_t v;
    std::memcpy(&v, row + x * 4, 4);
    // Drops the unused top byte, leaving 0xRRGGBB to compare with a fill colour.
    return v & 0xFFFFFF;
}

// Each channel within a JPEG's error of the expected colour.
bool near(uint32_t got, uint32_t want) {
    // Blue, green and red are compared apart, so an error in one cannot carry into the next. For a
    // wanted red of 0xD0 (208), 184 to 232 passes.
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF)) > 24)
            return false;
    return true;
}

std::vector<unsigned char> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, which the callers' size check catches.
    // The extra parentheses keep this from being parsed as a function declaration.
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The desktop's pictures with the documents folder in a scratch place.
class FolderPictures : public SdlPictures {
public:
    explicit FolderPictures(std::string f) : folder(std::move(f)) {}
    std::string folder;
    std::string documentsFolder() override { return folder; }
};

// The headless platform with the desktop's real pictures and files.
class DiskPicturesPlatform : public HeadlessPlatform {
public:
    explicit DiskPicturesPlatform(std::string docs) : real(std::move(docs)) {}
    PictureMaker& pictures() override { return real; }
    FileWriter& files() override { return disk; }
    FolderPictures real;
    DiskFileWriter disk;
};

}  // namespace

TEST(SdlPictures, ASmallScreenDrawnFromItsOwnCornerDecodesToItsSize) {
    // Hidden to the right of the stage, as screens are: it is drawn all the same.
    DisplayPtr screen = box(1000, 30, 120, 80, 0xD02020);
    // The child covers the right half, x 60 to 120. The samples at x 30 and 90 each sit mid-half,
    // away from the seam where JPEG blurs the two colours.
    screen->addChild(box(60, 0, 60, 80, 0x2030D0));
    SdlPictures pictures;
    std::vector<unsigned char> jpeg = pictures.jpeg(*screen);
    ASSERT_GT(jpeg.size(), 4u);
    // A JPEG stream opens with the marker FF D8 and closes with FF D9, so a picture cut short
    // fails here.
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    EXPECT_EQ(jpeg[jpeg.size() - 2], 0xFF);
    EXPECT_EQ(jpeg[jpeg.size() - 1], 0xD9);
    SDL_Surface* s = decode(jpeg);
    ASSERT_TRUE(s) << IMG_GetError();
    EXPECT_EQ(s->w, 120);
    EXPECT_EQ(s->h, 80);
    EXPECT_TRUE(near(pixel(s, 30, 40), 0xD02020)) << std::hex << pixel(s, 30, 40);
    EXPECT_TRUE(near(pixel(s, 90, 40), 0x2030D0)) << std::hex << pixel(s, 90, 40);
    SDL_FreeSurface(s);

    // Where the screen draws nothing, the picture is white.
    DisplayPtr sparse = std::make_shared<DisplayObject>();
    // The width of 60 checked below is 40 + 20: the picture runs from the screen's own origin to
    // the child's far edge, not just over the child's 20 pixels.
    sparse->addChild(box(40, 40, 20, 20, 0x000000));
    s = decode(pictures.jpeg(*sparse));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->w, 60);
    EXPECT_TRUE(near(pixel(s, 5, 5), 0xFFFFFF)) << std::hex << pixel(s, 5, 5);
    EXPECT_TRUE(near(pixel(s, 50, 50), 0x000000)) << std::hex << pixel(s, 50, 50);
    SDL_FreeSurface(s);
}

TEST(SdlPictures, ShareWritesTheAchievementsScreenAsAJpegUnderTheDocumentsFolder) {
    namespace fs = std::filesystem;
    // The process ID keeps test runs going on at the same time out of each other's folder.
    fs::path docs = fs::path(::testing::TempDir()) / ("tolvaren_docs_" + std::to_string(getpid()));
    fs::remove_all(docs);
    // Declared before the game, which holds on to the platform and so has to be destroyed first.
    DiskPicturesPlatform p(docs.string());
    Main game(p);
    p.finishLoading();
    game.amgr->Init();
    const std::string path = (docs / "Android/data/example.tolvaren/ach.jpg").string();
    for (int round = 0; round < 2; ++round) {  // the second share replaces the first picture
        game.Shout();
        ASSERT_EQ(p.extension.shares.size(), static_cast<std::size_t>(round + 1));
        EXPECT_EQ(p.extension.shares.back().path, path);
        EXPECT_EQ(p.extension.shares.back().caption, "Brag!");
        std::vector<unsigned char> bytes = readAll(path);
        // Must stop the test on failure, since the bytes are indexed right after.
        ASSERT_GT(bytes.size(), 1000u);
        EXPECT_EQ(bytes[0], 0xFF);
        EXPECT_EQ(bytes[1], 0xD8);
        SDL_Surface* s = decode(bytes);
        ASSERT_TRUE(s) << IMG_GetError();
        EXPECT_EQ(s->w, 800);
        EXPECT_EQ(s->h, 600);
        EXPECT_TRUE(near(pixel(s, 790, 300), game.achScreen->look.fill)) << std::hex << pixel(s, 790, 300);
        SDL_FreeSurface(s);
    }
    EXPECT_TRUE(p.logged(path));
    fs::remove_all(docs);
}

TEST(SdlDevice, TheClipboardTakesTheInvitationAndThePicturesPath) {
    std::vector<std::string> log;
    setDebugLogSink([&](const std::string& l) { log.push_back(l); });
    SdlDevice device;
    // Without video there is no clipboard: only the log.
    device.sendSms("Join me playing Tolvaren: https://tolvaren.example/");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1], "Invitation (no SMS on the desktop): Join me playing Tolvaren: https://tolvaren.example/");

    // SDL picks its video driver while the subsystem starts, so this has to be set before the next
    // line.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    log.clear();
    device.sendSms("Join me playing Tolvaren: https://tolvaren.example/");
    // SDL hands out a fresh copy on each call, to be released with SDL_free.
    char* clip = SDL_GetClipboardText();
    EXPECT_STREQ(clip, "Join me playing Tolvaren: https://tolvaren.example/");
    SDL_free(clip);
    device.share("/home/ann/Documents/Android/data/example.tolvaren/ach.jpg", "Brag!");
    clip = SDL_GetClipboardText();
    EXPECT_STREQ(clip, "/home/ann/Documents/Android/data/example.tolvaren/ach.jpg");
    SDL_free(clip);
    // The clipboard the game copies its duel ID to and pastes from.
    SdlClipboard clipboard;
    // Reads back what share() left, showing that both classes use the same clipboard.
    EXPECT_EQ(clipboard.text(), "/home/ann/Documents/Android/data/example.tolvaren/ach.jpg");
    // The text ends in a two-byte UTF-8 character, so the round trip covers more than ASCII.
    EXPECT_TRUE(clipboard.setText("123v42r9505d-460hb\xC2\xB5"));
    EXPECT_EQ(clipboard.text(), "123v42r9505d-460hb\xC2\xB5");
    // The whole log since the clear is compared: one line for each of the two device calls, and
    // none from the clipboard's own reads and writes.
    EXPECT_EQ(log, (std::vector<std::string>{
                       "Invitation (no SMS on the desktop; copied to the clipboard): Join me playing Tolvaren: "
                       "https://tolvaren.example/",
                       "Share \"Brag!\" (no share sheet on the desktop; the picture stays in "
                       "/home/ann/Documents/Android/data/example.tolvaren/ach.jpg, its path copied to the "
                       "clipboard)"}));
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    unsetenv("SDL_VIDEODRIVER");
    // The sink refers to the local log, so it must not stay installed once that is gone.
    setDebugLogSink(nullptr);
}
