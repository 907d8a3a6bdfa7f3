// What a picture of a screen covers, where the documents folder is, and the disk's file writer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "platform/Picture.h"

using namespace tv;

namespace {

DisplayPtr box(double x, double y, double w, double h, Look::Shape s = Look::Shape::Rect) {
    auto o = std::make_shared<DisplayObject>();
    o->x = x;
    o->y = y;
    o->look.shape = s;
    o->look.w = w;
    o->look.h = h;
    return o;
}

}  // namespace

TEST(DrawnSize, ReachOfWhatTheScreenDrawsFromItsOwnCorner) {
    // Where the screen itself stands does not matter.
    DisplayPtr screen = box(1000, 40, 120, 80);
    EXPECT_EQ(drawnSize(*screen).w, 120);
    EXPECT_EQ(drawnSize(*screen).h, 80);

    DisplayPtr child = box(100, 50, 40.5, 40);
    screen->addChild(child);
    EXPECT_EQ(drawnSize(*screen).w, 141);  // 140.5, rounded up
    EXPECT_EQ(drawnSize(*screen).h, 90);

    child->scaleX = child->scaleY = 2;  // through the child's own scale
    EXPECT_EQ(drawnSize(*screen).w, 181);
    EXPECT_EQ(drawnSize(*screen).h, 130);

    child->visible = false;  // a hidden child draws nothing
    EXPECT_EQ(drawnSize(*screen).w, 120);

    auto text = std::make_shared<DisplayObject>();
    text->isText = true;
    text->x = 10;
    text->y = 70;
    text->look.w = 30;
    text->look.h = 20;
    screen->addChild(text);
    EXPECT_EQ(drawnSize(*screen).h, 90);

    screen->graphics.push_back(DrawnRect{0, 0, 200, 5, 0, 0, 1});
    EXPECT_EQ(drawnSize(*screen).w, 200);

    screen->addChild(box(-500, -500, 100, 100));  // left of and above the corner: outside the picture
    EXPECT_EQ(drawnSize(*screen).w, 200);
    EXPECT_EQ(drawnSize(*screen).h, 90);

    screen->addChild(box(100000, 0, 10, 10));  // far off: capped
    EXPECT_EQ(drawnSize(*screen).w, MaxPictureSide);

    auto empty = std::make_shared<DisplayObject>();
    EXPECT_EQ(drawnSize(*empty).w, 1);
    EXPECT_EQ(drawnSize(*empty).h, 1);
    empty->addChild(box(std::nan(""), 0, 10, 10));
    EXPECT_EQ(drawnSize(*empty).w, 1);
}

TEST(DocumentsFolder, EnvironmentThenUserDirsThenDocumentsUnderHome) {
    struct Case {
        std::map<std::string, std::string> env;
        std::map<std::string, std::string> files;
        std::string expected;
    } cases[] = {
        {{{"HOME", "/home/ann"}}, {}, "/home/ann/Documents"},
        {{{"HOME", "/home/ann/"}}, {}, "/home/ann/Documents"},
        {{{"HOME", "/home/ann"}, {"XDG_DOCUMENTS_DIR", "/data/docs/"}}, {}, "/data/docs"},
        {{{"HOME", "/home/ann"}},
         {{"/home/ann/.config/user-dirs.dirs",
           "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"}},
         "/home/ann/Dokumente"},
        {{{"HOME", "/home/ann"}, {"XDG_CONFIG_HOME", "/cfg"}},
         {{"/cfg/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"/srv/papers\"\r\n"}},
         "/srv/papers"},
        // A value that is neither under $HOME nor absolute is no folder.
        {{{"HOME", "/home/ann"}}, {{"/home/ann/.config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"docs\"\n"}},
         "/home/ann/Documents"},
        {{{"HOME", "/home/ann"}, {"XDG_DOCUMENTS_DIR", "relative"}}, {}, "/home/ann/Documents"},
        {{}, {}, ""},
        {{{"HOME", ""}}, {}, ""},
        {{{"XDG_DOCUMENTS_DIR", "$HOME/Documents"}}, {}, ""},
        {{{"XDG_DOCUMENTS_DIR", "/abs/docs"}}, {}, "/abs/docs"},
    };
    int i = 0;
    for (const Case& c : cases) {
        auto env = [&](const char* name) -> const char* {
            auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        };
        auto read = [&](const std::string& path, std::string& out) {
            auto it = c.files.find(path);
            if (it == c.files.end()) return false;
            out = it->second;
            return true;
        };
        EXPECT_EQ(xdgDocumentsFolder(env, read), c.expected) << "case " << i;
        ++i;
    }
}

TEST(DiskFiles, WriteMakesTheFoldersAndReplacesTheFile) {
    namespace fs = std::filesystem;
    fs::path root = fs::path(::testing::TempDir()) / ("tolvaren_files_" + std::to_string(getpid()));
    fs::remove_all(root);
    DiskFileWriter w;
    std::string path = (root / "Android/data/example.tolvaren/ach.jpg").string();
    ASSERT_TRUE(w.write(path, std::vector<unsigned char>(1000, 0xAB)));
    ASSERT_TRUE(w.write(path, {0xFF, 0xD8, 0xFF, 0xD9}));  // shorter: nothing of the first is left
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(back, (std::vector<unsigned char>{0xFF, 0xD8, 0xFF, 0xD9}));
    // A folder in the way of the file, or a file in the way of a folder: nothing written.
    EXPECT_FALSE(w.write((root / "Android").string(), {1}));
    EXPECT_FALSE(w.write(path + "/inner.jpg", {1}));
    fs::remove_all(root);
}
