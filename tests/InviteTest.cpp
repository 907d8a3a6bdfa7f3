// The invitation panel's SMS and the achievements screen's shared picture, on the headless platform.
#include <gtest/gtest.h>

#include <stdexcept>

#include "WorldFixture.h"
#include "world/AchMgr.h"

using namespace tv;
using tvtest::World;

namespace {

// The button names ib and cb are appended to this path, so it has to keep its trailing slash.
const std::string PanelPath = "mainScreen/overlay/InvitePanelAsset/";
// The front part is the platform's documents folder, "/headless/Documents", which a test below
// takes away and puts back, so the two strings must change together.
const std::string PicturePath = "/headless/Documents/Android/data/example.tolvaren/ach.jpg";

struct Invitation : World {
    void SetUp() override {
        World::SetUp();
        newChar("Rogue");
        // Showing the panel directly spares the tests the climb to that level and leaves it at x
        // 390, from which the positions expected below are counted.
        Main::show(*game.invitePanel);  // as on reaching level 20
    }
};

struct Sharing : World {
    void SetUp() override {
        World::SetUp();
        game.amgr->Init();
        Main::show(*game.achScreen);
    }
};

// A device whose SMS operation fails by throwing.
class ThrowingDevice : public RecordingDevice {
public:
    void sendSms(const std::string&) override { throw std::runtime_error("no SMS service"); }
};

// Whatever asks this platform for its device gets the throwing one, because device() is overridden
// and the rest of the headless platform stays as it is.
class PlatformWithBrokenSms : public HeadlessPlatform {
public:
    ThrowingDevice broken;
    DeviceExtension& device() override { return broken; }
};

}  // namespace

TEST_F(Invitation, SendHandsTheTextToTheSmsAndClosesThePanel) {
    EXPECT_EQ(std::string(Main::StorePage), "https://tolvaren.example/");
    ASSERT_EQ(game.invitePanel->x, 390);
    EXPECT_TRUE(p.release(PanelPath + "ib"));
    // Comparing the whole vector checks the text and also that one press sends one message.
    EXPECT_EQ(p.extension.sms, std::vector<std::string>{"Join me playing Tolvaren: https://tolvaren.example/"});
    // Closing adds 1000 to x and does not set a fixed place: 390 becomes 1390, and the next press
    // gives 2390.
    EXPECT_EQ(game.invitePanel->x, 1390);
    EXPECT_TRUE(p.extension.shares.empty());
    // No test of the position: a second press sends again and moves the panel on.
    EXPECT_TRUE(p.release(PanelPath + "ib"));
    EXPECT_EQ(p.extension.sms.size(), 2u);
    EXPECT_EQ(game.invitePanel->x, 2390);
}

TEST_F(Invitation, CloseButtonClosesWithoutSending) {
    EXPECT_TRUE(p.release(PanelPath + "cb"));
    EXPECT_EQ(game.invitePanel->x, 1390);
    EXPECT_TRUE(p.release(PanelPath + "cb"));
    EXPECT_EQ(game.invitePanel->x, 2390);
    EXPECT_TRUE(p.extension.sms.empty());
}

TEST(InvitationFailure, PanelClosesEvenWhenTheSmsFails) {
    // The platform is made here and not by the fixture, since Main has to be built on the one
    // whose SMS throws.
    PlatformWithBrokenSms p;
    Main game(p);
    p.finishLoading();
    game.invitePanel = p.make("InvitePanelAsset");
    // The exception must not leave Invite: its message ends up in the log, and the panel, here at
    // x 0 because it was never shown, still moves by 1000.
    game.Invite();
    EXPECT_EQ(game.invitePanel->x, 1000);
    EXPECT_TRUE(p.logged("no SMS service"));
}

TEST_F(Sharing, ShareButtonWritesThePictureAndSharesItWithTheCaption) {
    EXPECT_TRUE(p.release("achScreen/sb"));
    ASSERT_EQ(p.pictureMaker.drawn.size(), 1u);
    EXPECT_EQ(p.pictureMaker.drawn[0].name, "achScreen");
    EXPECT_EQ(p.pictureMaker.drawn[0].size.w, 800);
    EXPECT_EQ(p.pictureMaker.drawn[0].size.h, 600);
    // The path is counted first, because operator[] would insert an empty file for a missing one.
    ASSERT_EQ(p.written.files.count(PicturePath), 1u);
    // The third to sixth bytes hold width and height, high byte first: 800 is 3 x 256 + 32 and 600
    // is 2 x 256 + 88.
    EXPECT_EQ(p.written.files[PicturePath],
              (std::vector<unsigned char>{0xFF, 0xD8, 800 >> 8, 800 & 0xFF, 600 >> 8, 600 & 0xFF, 0xFF, 0xD9}));
    ASSERT_EQ(p.extension.shares.size(), 1u);
    EXPECT_EQ(p.extension.shares[0].path, PicturePath);
    EXPECT_EQ(p.extension.shares[0].caption, "Brag!");
    EXPECT_TRUE(p.logged(PicturePath));
    EXPECT_TRUE(p.extension.sms.empty());
}

TEST_F(Sharing, EachShareWritesTheFileAnewReplacingTheLastPicture) {
    game.Shout();
    // The screen now draws further down: the next picture differs from the first.
    auto tall = std::make_shared<DisplayObject>();
    tall->look.shape = Look::Shape::Rect;
    tall->look.w = 10;
    // The shape must reach below the 600 units of the first picture, or the second would come out
    // the same.
    tall->look.h = 700;
    game.achScreen->addChild(tall);
    game.Shout();
    EXPECT_EQ(p.written.writes, 2);
    ASSERT_EQ(p.written.files.size(), 1u);
    EXPECT_EQ(p.written.files[PicturePath][4], 700 >> 8);
    // The high byte is 2 for 600 and for 700, so it is the low byte that tells the pictures apart:
    // 88 before, 188 now.
    EXPECT_EQ(p.written.files[PicturePath][5], 700 & 0xFF);
    ASSERT_EQ(p.extension.shares.size(), 2u);
    EXPECT_EQ(p.extension.shares[1].path, PicturePath);
}

TEST_F(Sharing, APictureThatCannotBeWrittenIsNotSharedAndTheGameGoesOn) {
    struct Case {
        const char* what;
        bool noPicture, noDocuments, writeFails;
    } cases[] = {
        {"the picture cannot be made", true, false, false},
        {"no documents folder", false, true, false},
        {"the file cannot be written", false, false, true},
    };
    // Each round sets the three switches anew and clears the log, so neither a failure nor a
    // message of the round before can pass for this one's.
    for (const Case& c : cases) {
        p.pictureMaker.fail = c.noPicture;
        p.pictureMaker.documents = c.noDocuments ? "" : "/headless/Documents";
        p.written.fail = c.writeFails;
        p.log.clear();
        std::string tip = game.achScreen->at("motb").text;
        EXPECT_TRUE(p.release("achScreen/sb")) << c.what;
        EXPECT_TRUE(p.extension.shares.empty()) << c.what;
        EXPECT_TRUE(p.written.files.empty()) << c.what;
        EXPECT_TRUE(p.logged("The picture was not shared")) << c.what;
        EXPECT_EQ(game.achScreen->at("motb").text, tip) << c.what;  // the player sees no message
        EXPECT_EQ(game.achScreen->x, 0) << c.what;
    }
    // Once it can be written again, it is.
    p.pictureMaker.fail = false;
    p.pictureMaker.documents = "/headless/Documents";
    p.written.fail = false;
    game.Shout();
    // The count is 1 and not more because the failed rounds left no share behind.
    EXPECT_EQ(p.extension.shares.size(), 1u);
}

TEST_F(Sharing, SaveImageDrawsTheGivenScreenFromItsOwnCornerAndReturnsThePath) {
    // The help panel, hidden 1000 units to the right, is still drawn whole.
    EXPECT_EQ(game.SaveImage(*game.helpPanel), PicturePath);
    ASSERT_EQ(p.pictureMaker.drawn.size(), 1u);
    EXPECT_EQ(p.pictureMaker.drawn[0].name, "helpPanel");
    EXPECT_EQ(game.fileStream, &p.files());
    EXPECT_TRUE(p.extension.shares.empty());  // writing is not sharing
}
