// The display tree, the symbol library and pointer delivery.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/Headless.h"

using namespace tv;

namespace {
const char* kLib = R"({"symbols": {
  "Panel": {"w": 200, "h": 100, "fill": "#101010", "children": [
     {"name": "ok", "symbol": "Button", "x": 10, "y": 10},
     {"name": "tb", "text": "hi", "x": 10, "y": 60, "w": 100, "h": 20, "input": true}]},
  "Button": {"w": 50, "h": 20, "shape": "round", "label": "OK", "children": [
     {"name": "cd", "symbol": "Cover", "x": 0, "y": 0}]},
  "Cover": {"w": 50, "h": 20, "fill": null}
}})";

struct Tree : ::testing::Test {
    HeadlessPlatform p;
    SymbolLibrary lib;
    DisplayPtr panel;
    void SetUp() override {
        ASSERT_TRUE(lib.loadText(kLib, "test"));
        panel = lib.make("Panel");
        panel->name = "panel";
        panel->x = 100;
        panel->y = 50;
        p.stage().root().addChild(panel);
    }
};
}  // namespace

TEST_F(Tree, SymbolsMadeWithNamedChildrenAndLook) {
    ASSERT_TRUE(panel->find("ok/cd"));
    EXPECT_EQ(panel->child("ok")->look.label, "OK");
    EXPECT_EQ(panel->child("tb")->text, "hi");
    EXPECT_TRUE(panel->child("tb")->input);
    EXPECT_EQ(panel->find("ok/cd")->look.fillAlpha, 0);
    // An unknown symbol or child is logged, never a crash.
    auto none = lib.make("NoSuchAsset");
    EXPECT_EQ(none->symbol, "NoSuchAsset");
    panel->at("missing").text = "x";
    EXPECT_TRUE(p.logged("no child missing"));
}

TEST_F(Tree, ChildrenAddRemoveReorder) {
    auto a = std::make_shared<DisplayObject>(), b = std::make_shared<DisplayObject>();
    panel->addChild(a);
    panel->addChild(b);
    EXPECT_EQ(panel->childIndex(b.get()), 3);
    panel->setChildIndex(b, 0);
    EXPECT_EQ(panel->children().front(), b);
    panel->removeChild(b);
    panel->removeChild(b);  // no longer a child: nothing happens
    EXPECT_EQ(b->parent(), nullptr);
    auto other = lib.make("Panel");
    other->addChild(a);  // moving to another parent leaves the first
    EXPECT_EQ(panel->childIndex(a.get()), -1);
    EXPECT_EQ(a->parent(), other.get());
}

// A parent dropped while its children live on (an item keeps its picture after the panel that showed it is
// dropped): each child is left with no parent, and every later move of it works. Under ASan a child still
// pointing at the freed parent is a report.
TEST(DroppedParent, LeavesItsChildrenWithoutAParent) {
    struct Case {
        const char* what;
        std::function<void(const DisplayPtr& child, DisplayObject& other)> use;
    } cases[] = {
        {"added elsewhere", [](const DisplayPtr& c, DisplayObject& o) { o.addChild(c); }},
        {"added elsewhere at a place", [](const DisplayPtr& c, DisplayObject& o) { o.addChildAt(c, 0); }},
        {"removed from it", [](const DisplayPtr& c, DisplayObject& o) { o.removeChild(c); }},
        {"looked for", [](const DisplayPtr& c, DisplayObject& o) { EXPECT_FALSE(o.contains(c.get())); }},
        {"placed on the stage", [](const DisplayPtr& c, DisplayObject&) {
             double sx = 0, sy = 0;
             c->localToStage(1, 1, sx, sy);
             EXPECT_EQ(sx, 1 + c->x);
             EXPECT_TRUE(c->shownOnStage());
         }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        auto other = std::make_shared<DisplayObject>();
        auto child = std::make_shared<DisplayObject>(), grandchild = std::make_shared<DisplayObject>();
        child->addChild(grandchild);
        {
            auto panel = std::make_shared<DisplayObject>();
            panel->addChild(std::make_shared<DisplayObject>());  // one that dies with it
            panel->addChild(child);
            panel->x = 50;
        }
        EXPECT_EQ(child->parent(), nullptr);
        EXPECT_EQ(grandchild->parent(), child.get());  // only the dropped object's own children are told
        k.use(child, *other);
        EXPECT_TRUE(child->contains(grandchild.get()));
        other->addChild(child);
        EXPECT_EQ(child->parent(), other.get());
        EXPECT_EQ(other->children().size(), 1u);
    }
}

TEST_F(Tree, PointerGoesToTopmostHitAndBubblesToListener) {
    int released = 0;
    double lx = -1, ly = -1;
    panel->child("ok")->on(PointerType::Release, [&](const PointerEvent&) { ++released; });
    panel->child("ok")->on(PointerType::Press, [&](const PointerEvent& e) {
        lx = e.localX;
        ly = e.localY;
    });
    p.clickAt(100 + 10 + 5, 50 + 10 + 7);  // on the cover, inside the button
    EXPECT_EQ(released, 1);
    EXPECT_DOUBLE_EQ(lx, 5);
    EXPECT_DOUBLE_EQ(ly, 7);
    // A covering object that does not listen takes the click.
    auto cover = lib.make("Cover");
    cover->look.fillAlpha = 1;
    p.stage().root().addChild(cover);
    cover->x = 110;
    cover->y = 60;
    p.clickAt(115, 65);
    EXPECT_EQ(released, 1);
    // Hidden or moved away, it lets the pointer through.
    cover->visible = false;
    p.clickAt(115, 65);
    EXPECT_EQ(released, 2);
    panel->scaleX = 2;  // scaled panel: the button is twice as wide
    p.clickAt(100 + 20 + 90, 65);
    EXPECT_EQ(released, 3);
}

TEST_F(Tree, DoubleClickOnlyWhereEnabled) {
    int dbl = 0;
    auto ok = panel->child("ok");
    ok->on(PointerType::DoubleClick, [&](const PointerEvent&) { ++dbl; });
    p.clk.ms = 1000;
    p.clickAt(115, 65);
    p.clickAt(115, 65);
    EXPECT_EQ(dbl, 0);
    ok->doubleClickEnabled = true;
    p.clickAt(115, 65);
    p.clk.ms = 1200;
    p.clickAt(115, 65);
    EXPECT_EQ(dbl, 1);
    p.clk.ms = 3000;
    p.clickAt(115, 65);
    p.clk.ms = 4000;  // too slow
    p.clickAt(115, 65);
    EXPECT_EQ(dbl, 1);
}

TEST_F(Tree, OverAndOutFollowThePointer) {
    std::vector<std::string> seen;
    auto ok = panel->child("ok");
    ok->on(PointerType::Over, [&](const PointerEvent&) { seen.push_back("over"); });
    ok->on(PointerType::Out, [&](const PointerEvent&) { seen.push_back("out"); });
    p.stage().pointerMove(115, 65);
    p.stage().pointerMove(120, 66);  // still over: no repeat
    p.stage().pointerMove(300, 140);
    EXPECT_EQ(seen, (std::vector<std::string>{"over", "out"}));
}

TEST_F(Tree, HandlerExceptionIsLoggedNotThrown) {
    panel->child("ok")->on(PointerType::Release, [](const PointerEvent&) { throw std::runtime_error("boom"); });
    EXPECT_NO_THROW(p.release("panel/ok"));
    EXPECT_TRUE(p.logged("boom"));
}

TEST(StageClose, RunsTheGamesHandlerElseLeavesEndingToTheApp) {
    HeadlessPlatform p;
    Stage& st = p.stage();
    EXPECT_FALSE(st.close());
    int closes = 0;
    st.onClose = [&] { ++closes; };
    EXPECT_TRUE(st.close());
    EXPECT_EQ(closes, 1);
    // A failing handler is logged and the app ends by itself, so the window always closes.
    st.onClose = [] { throw std::runtime_error("no close"); };
    EXPECT_FALSE(st.close());
    EXPECT_TRUE(p.logged("no close"));
}

TEST_F(Tree, TypingGoesToFocusedInput) {
    p.clickAt(115, 115);  // on the text field
    EXPECT_EQ(p.stage().focus(), panel->child("tb"));
    p.stage().textTyped("\xC3\xA9!");
    p.stage().backspace();
    p.stage().backspace();
    p.stage().textTyped("o");
    EXPECT_EQ(panel->child("tb")->text, "hio");
}

TEST(GameLibrary, EverySymbolItsChildrenNameIsDefined) {
    HeadlessPlatform p;
    EXPECT_FALSE(p.library.names().empty());
    for (const auto& n : p.library.names()) p.library.make(n);
    for (const auto& line : p.log) ADD_FAILURE() << line;
}

// What a symbol expands to is counted when its file is read: a file that would make a symbol of more than
// MaxObjects objects is refused whole and named in the log; what was read before stays.
TEST(LibraryExpansion, ASymbolOfTooManyObjectsRefusesItsFile) {
    auto texts = [](std::size_t n) {
        std::string c;
        for (std::size_t i = 0; i < n; ++i) c += std::string(i ? "," : "") + R"({"text": ""})";
        return c;
    };
    auto instances = [](const char* symbol, std::size_t n) {
        std::string c;
        for (std::size_t i = 0; i < n; ++i) c += std::string(i ? "," : "") + R"({"symbol": ")" + symbol + R"("})";
        return c;
    };
    auto file = [](const std::string& symbol, const std::string& children) {
        return R"({"symbols": {")" + symbol + R"(": {"children": [)" + children + "]}}}";
    };
    const std::size_t max = SymbolLibrary::MaxObjects;
    struct Case {
        const char* what;
        const char* symbol;              // the first file's symbol
        std::vector<std::string> files;  // read in order
        std::vector<bool> read;          // what each read returns
        const char* refused;             // the symbol the log names; none when every file is read
        std::size_t made;                // objects the first file's symbol makes at the end
    } cases[] = {
        {"two instances of itself", "Loop", {file("Loop", instances("Loop", 2))}, {false}, "Loop", 1},
        {"one instance of itself stops at the nesting cap", "Chain", {file("Chain", instances("Chain", 1))}, {true}, nullptr,
         SymbolLibrary::MaxDepth + 2},
        {"exactly the cap", "Big", {file("Big", texts(max - 1))}, {true}, nullptr, max},
        {"one beyond the cap", "Big", {file("Big", texts(max))}, {false}, "Big", 1},
        // The earlier file's symbol grows past the cap only once the later file defines what it holds.
        {"through a later file", "Wide", {file("Wide", instances("Cell", 200)), file("Cell", texts(100))}, {true, false},
         "Wide", 201},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HeadlessPlatform p;
        p.log.clear();
        SymbolLibrary lib;
        for (std::size_t i = 0; i < c.files.size(); ++i) EXPECT_EQ(lib.loadText(c.files[i], "f" + std::to_string(i)), c.read[i]);
        if (c.refused) {
            EXPECT_TRUE(p.logged(std::string("refused: ") + c.refused + " would make more than 10000 objects"));
            EXPECT_EQ(lib.has(c.symbol), c.read[0]);
        }
        std::size_t made = 0;
        std::function<void(const DisplayObject&)> count = [&](const DisplayObject& o) {
            ++made;
            for (const auto& k : o.children()) count(*k);
        };
        count(*lib.make(c.symbol));
        EXPECT_EQ(made, c.made);
    }
}

TEST(AssetFolder, LooksInTheSetFolderThenBesideTheExecutableThenTheSourceTree) {
    struct Case {
        const char *env, *base;
        std::vector<std::string> folders;
    } cases[] = {
        {"/home/me/art", "/opt/tv/bin/", {"/home/me/art", "/opt/tv/share/tolvaren", TOLVAREN_ASSET_DIR}},
        {nullptr, "/usr/bin/", {"/usr/share/tolvaren", TOLVAREN_ASSET_DIR}},
        {nullptr, "/usr/local/games", {"/usr/local/share/tolvaren", TOLVAREN_ASSET_DIR}},
        {"", nullptr, {TOLVAREN_ASSET_DIR}},  // set but empty counts as not set; the executable's folder unknown
        {"rel/art", "", {"rel/art", TOLVAREN_ASSET_DIR}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(assetFolderChoices(c.env, c.base), c.folders) << (c.env ? c.env : "(unset)") << ", "
                                                                 << (c.base ? c.base : "(unknown)");
}

TEST(AssetFolder, TakesTheFirstWithAReadableLibraryFile) {
    namespace fs = std::filesystem;
    std::string tmpl = (fs::temp_directory_path() / "tvassets-XXXXXX").string();
    ASSERT_TRUE(mkdtemp(tmpl.data()));
    fs::path root = tmpl;
    auto folder = [&](const std::string& name, const std::string& file, const std::string& bytes) {
        fs::create_directories(root / name / "symbols");
        if (!file.empty()) std::ofstream(root / name / "symbols" / file) << bytes;
        return (root / name).string();
    };
    std::string none = (root / "missing").string(), bare = (root / "bare").string();
    fs::create_directories(bare);
    std::string other = folder("other", "readme.txt", "{}"), empty = folder("empty", "shell.json", "");
    std::string asDir = folder("dir", "", "");
    fs::create_directories(root / "dir" / "symbols" / "shell.json");
    std::string good = folder("good", "shell.json", R"({"symbols": {}})"), next = folder("next", "a.json", "{}");

    EXPECT_EQ(firstAssetFolder({none, bare, other, empty, asDir, good, next}), good);
    EXPECT_EQ(firstAssetFolder({none, bare, other, empty, asDir}), "");
    EXPECT_EQ(firstAssetFolder({}), "");
    EXPECT_EQ(firstAssetFolder({TOLVAREN_ASSET_DIR}), TOLVAREN_ASSET_DIR);  // the game's own
    std::error_code ec;
    fs::remove_all(root, ec);
}
