// The achievement catalogue, awards by key, points and the progress bar, the popup, metas, the dungeon
// bonus, the final meta with the slot's ascension, the saved flags and the achievements screen.
#include <gtest/gtest.h>

#include <set>

#include "character/Char.h"
#include "platform/Headless.h"
#include "shell/Main.h"
#include "world/AchMgr.h"

using namespace tv;

namespace {

// The key of entry 107, which the manager grants by itself once the others are earned.
const char* FinalKey = "Complete all other achievements";

// The platform stands before Main because Main refers to it and has to be destroyed first. The
// manager pointer is borrowed from the game. SetUp stops after Init, so a test can load the flags
// it needs, or none.
struct Achs : ::testing::Test {
    HeadlessPlatform p;
    Main game{p};
    AchMgr* am = nullptr;

    void SetUp() override {
        p.finishLoading();
        am = game.amgr.get();
        am->Init();
    }
    // vector::at throws on a bad index, so a catalogue that is too short fails the test and is not
    // read past its end.
    Achievement& at(std::size_t i) { return *am->achs.at(i); }
    std::string barText() { return am->achBar->at("valtb").text; }
    // The fill is scaled by points over the maximum, so it runs from 0 to 1.
    double barFill() { return am->achBar->obj("val")->scaleX; }
    // Counts on the overlay itself, so a popup left behind by a replacement is found even when the
    // character already points at the new one. Needs play first, which supplies the overlay.
    int popups() {
        int n = 0;
        for (const auto& c : game.overlay->children()) n += c->symbol == "AchexploreAsset";
        return n;
    }
    // A character in play on the main screen, as after a new game.
    std::shared_ptr<Char> play() {
        // Awards show a popup and play the sound only with a character in play. Tests that check
        // points or flags alone leave this call out.
        game.overlay = p.make("OverlayAsset");
        game.mainScreen->addChild(game.overlay);
        auto c = std::make_shared<Char>(game);
        game.player = c;
        return c;
    }
    // Flags with every entry done except the listed ones.
    static Value allBut(std::initializer_list<std::size_t> notDone) {
        // Starts from 108 done flags, so an empty list gives a save in which the final meta is
        // done as well.
        auto a = makeArray(Array(108, Value(true)));
        for (auto i : notDone) (*a)[i] = Value(false);
        return Value(a);
    }
    int sounds() { return p.sounds.count("AchSoundAsset"); }
};

// The zone table's names in table order; index 29 is the raid zone.
const char* Zones[] = {"Goldshire", "Teldrassil", "Dun Morough", "Darkshore", "Westfall", "Loch Modan", "Duskwood",
                       "Wetlands", "Ashenvale", "Thousand Needles", "Stranglethorn Vale", "Arathi Highlands",
                       "Blasted Lands", "Hinterlands", "Tanaris", "Un'Goro Crater", "Burning Steppes",
                       "Western Plaguelands", "Hellfire Peninsula", "Zangamarsh", "Netherstorm", "The Barrens",
                       "Silverpine Forest", "Durotar", "Mulgore", "Tirisfal Glades", "Ice Crown", "Dragonblight",
                       "Howling Fjord", "Naxxramas (Raid)", "Mount Hyjal", "Uldum", "Deepholm", "Vashj'ir",
                       "Twilight Highlands"};

}  // namespace

// The total is the sum of five groups: 34 explorations at 5 make 170, 9 level goals at 10 make 90,
// 9 quest metas at 10 make 90, and 11 dungeon and raid entries and 11 others at 20 make 220 each.
// The quest metas are fed by 34 hidden entries worth nothing, one per zone with quests. New
// entries change these sums and the 790 in the bar texts below.
TEST_F(Achs, CatalogueHas108EntriesInSaveOrderWorth790) {
    am->LoadAchs(Value());
    ASSERT_EQ(am->achs.size(), 108u);
    EXPECT_EQ(am->achMax, 790);
    int titled = 0, hidden = 0;
    int groupPoints[5] = {};
    std::set<std::string> keys;
    for (std::size_t i = 0; i < 108; ++i) {
        Achievement& a = at(i);
        // insert reports false in second when the key is already there. Awards go by key, so two
        // entries with one key could not be told apart.
        EXPECT_TRUE(keys.insert(a.desc).second) << "duplicate key " << a.desc;
        EXPECT_FALSE(a.done);
        // An empty title marks a hidden entry: no icon, no points, and a parent meta that it helps
        // to complete.
        if (a.aname.empty()) {
            ++hidden;
            EXPECT_EQ(a.points, 0) << i;
            EXPECT_EQ(a.mc, nullptr) << i;
            // Fatal, unlike the checks around it, because the next line reads through the pointer.
            ASSERT_NE(a.par, nullptr) << i;
            EXPECT_EQ(a.par->points, 10) << i;
            EXPECT_TRUE(a.desc.ends_with(" Quests Complete")) << i;
        } else {
            ++titled;
            ASSERT_NE(a.mc, nullptr) << i;
            EXPECT_EQ(a.mc->parent(), game.achScreen.get()) << a.mc->name;
            EXPECT_NE(a.mc->child("cover"), nullptr) << a.mc->name;
            EXPECT_TRUE(a.mc->listens(PointerType::Over)) << a.mc->name;
            EXPECT_EQ(a.par, nullptr) << i;
        }
        // The 2 at the very end catches entries 91 and 92, which belong to the quest group
        // although they stand among the dungeons.
        int group = i < 34 ? 0 : i < 43 ? 1 : i < 84 ? 2 : (i < 97 && i != 91 && i != 92) ? 3 : i >= 97 ? 4 : 2;
        groupPoints[group] += a.points;
    }
    EXPECT_EQ(titled, 74);
    EXPECT_EQ(hidden, 34);
    EXPECT_EQ(groupPoints[0], 170);
    EXPECT_EQ(groupPoints[1], 90);
    EXPECT_EQ(groupPoints[2], 90);
    EXPECT_EQ(groupPoints[3], 220);
    EXPECT_EQ(groupPoints[4], 220);

    // Boundaries of the save order, and the texts exactly as the player reads them.
    struct Row { std::size_t i; const char* aname; const char* desc; int points; const char* icon; } rows[] = {
        {0, "We Must Kill Boars", "Explore Goldshire", 5, "e1"},
        {21, "Where Orcs Come From", "Explore Durotar", 5, "e25"},
        {33, "World Tree Hugger", "Explore Mount Hyjal", 5, "e37"},
        {34, "Where R Mah Talentz?", "Reach Level 10", 10, "l1"},
        {42, "Torvhelm.", "Reach Level 85", 10, "l9"},
        {43, "Children's Chores", "Complete All Level 1-10 Quests", 10, "q1"},
        {74, "Pelvoranth(Whoa)", "Complete All Level 71-80 Quests", 10, "q8"},
        {88, "School is in Session!", "Complete The Scholomance Dungeon", 20, "d6"},
        {90, "Naga Stole My Bike!", "Complete The Coilfang Resevoir Dungeon", 20, "d8"},
        {93, "Lost Viking Master", "Complete The Utgarde Keep Dungeon", 20, "d9"},
        {99, "I'm rich b****!", "Purchase all bag slots", 20, "m3"},
        {106, "Whew!", "Rest with only 1% hp remaining", 20, "m10"},
        {107, "Meta is meta", FinalKey, 20, "m11"},
    };
    // The order differs from the zone table's: Durotar is zone 23 but entry 21, Mount Hyjal zone
    // 30 but entry 33. Flags are saved by entry index, so a moved entry would take over another
    // one's flag from existing saves.
    for (const auto& r : rows) {
        EXPECT_EQ(at(r.i).aname, r.aname) << r.i;
        EXPECT_EQ(at(r.i).desc, r.desc) << r.i;
        EXPECT_EQ(at(r.i).points, r.points) << r.i;
        EXPECT_EQ(at(r.i).mc->name, r.icon) << r.i;
    }
    // The two Horde children of "Hired Hand" stand after the Coilfang Resevoir entry.
    EXPECT_EQ(at(91).desc, "Silverpine Forest Quests Complete");
    EXPECT_EQ(at(92).desc, "The Barrens Quests Complete");
    // Compares addresses, so the parent has to be entry 50 itself and not one that merely looks
    // like it.
    EXPECT_EQ(at(91).par, &at(50));
    EXPECT_EQ(at(92).par, &at(50));
    EXPECT_EQ(at(83).par, &at(78));

    // Bonus texts: the seven dungeons of the experience bonus and the final meta; nobody else.
    std::map<std::size_t, std::string> bonus = {{84, "%5 exp gain until level 30"}, {85, "%5 exp gain until level 40"},
                                                {86, "%5 exp gain until level 50"}, {87, "%5 exp gain until level 60"},
                                                {88, "%5 exp gain until level 70"}, {89, "%5 exp gain until level 80"},
                                                {93, "%5 exp gain until level 85"},
                                                {107, "New characters start with an heirloom weapon!"}};
    // Asks count first, because operator[] would add an empty text for a missing index. Going
    // through all 108 entries also catches a bonus text where none belongs.
    for (std::size_t i = 0; i < 108; ++i) EXPECT_EQ(at(i).bonus, bonus.count(i) ? bonus[i] : "") << i;
}

// Works without LoadAchs, since Init already makes the catalogue searchable. Comparing "is null"
// with raid covers both directions in one line: the raid zone must have neither key, the other 34
// must have both.
TEST_F(Achs, EveryZoneButTheRaidHasItsExploreAndQuestKey) {
    for (const char* z : Zones) {
        bool raid = std::string(z) == "Naxxramas (Raid)";
        EXPECT_EQ(am->Find(std::string("Explore ") + z) == nullptr, raid) << z;
        EXPECT_EQ(am->Find(std::string(z) + " Quests Complete") == nullptr, raid) << z;
    }
}

// The bar has to show its text and an empty fill right after loading, not only once a first award
// updates it. The fill is reached from the bar by the name val, but its parent is the child named
// bar.
TEST_F(Achs, NewCharacterBarIsEmptyOnTheScreen) {
    am->LoadAchs(Value());
    ASSERT_NE(am->achBar, nullptr);
    EXPECT_EQ(am->achBar->symbol, "BarAsset");
    EXPECT_EQ(am->achBar->parent(), game.achScreen.get());
    DisplayPtr fill = am->achBar->obj("val");
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->symbol, "AchBarAsset");
    EXPECT_EQ(fill->parent(), am->achBar->child("bar").get());
    EXPECT_EQ(barText(), "0/790");
    EXPECT_EQ(barFill(), 0);
    EXPECT_EQ(am->achPoints, 0);
}

// The misses differ from a real key by a small letter, a space at the end, a doubled space or a
// missing word. The two raid keys look well formed but have no entry.
TEST_F(Achs, AwardByExactKeyOnlyAndOnce) {
    am->LoadAchs(Value());
    // Keys are compared letter for letter; these award nothing and change nothing.
    for (const char* miss : {"explore Goldshire", "Explore Goldshire ", "Explore  Goldshire", "Goldshire", "",
                             "Explore Naxxramas (Raid)", "Naxxramas (Raid) Quests Complete"}) {
        am->AddAch(miss);
        EXPECT_EQ(am->achPoints, 0) << miss;
    }
    for (const auto& a : am->achs) EXPECT_FALSE(a->done);
    EXPECT_EQ(barText(), "0/790");

    am->AddAch("Explore Goldshire");
    // The repeated call must not add another 5 points.
    am->AddAch("Explore Goldshire");
    EXPECT_TRUE(at(0).done);
    EXPECT_EQ(am->achPoints, 5);
    EXPECT_EQ(at(0).mc->child("cover"), nullptr);
    EXPECT_NE(at(1).mc->child("cover"), nullptr);
    EXPECT_EQ(barText(), "5/790");
    EXPECT_DOUBLE_EQ(barFill(), 5.0 / 790);
    // No character in play: the award counts but shows nothing and plays nothing.
    EXPECT_EQ(sounds(), 0);
}

// A second award while a popup is up must take the first one off the overlay, not cover it. The
// points still add up, 5 + 20 = 25.
TEST_F(Achs, PopupWithSoundReplacesTheOneShown) {
    am->LoadAchs(Value());
    auto c = play();
    am->AddAch("Explore Teldrassil");
    ASSERT_NE(c->ach, nullptr);
    EXPECT_EQ(c->ach->symbol, "AchexploreAsset");
    EXPECT_EQ(c->ach->parent(), game.overlay.get());
    EXPECT_EQ(c->ach->at("nametb").text, "Tree Town");
    EXPECT_EQ(c->ach->at("pts").text, "5");
    ASSERT_NE(c->ach->prop<double>("count"), nullptr);
    // The fallback of -1 differs from the expected 0, so a missing count could not pass for a
    // fresh one.
    EXPECT_EQ(c->ach->num("count", -1), 0);
    EXPECT_EQ(sounds(), 1);
    EXPECT_EQ(barText(), "5/790");

    DisplayPtr first = c->ach;
    am->AddAch("Complete The Deadmines Dungeon");
    EXPECT_EQ(popups(), 1);
    // The test holds its own pointer to the old popup, so it can still ask whether that one has
    // left the overlay.
    EXPECT_EQ(first->parent(), nullptr);
    EXPECT_EQ(c->ach->at("nametb").text, "Hey You Guys!");
    EXPECT_EQ(c->ach->at("pts").text, "20");
    EXPECT_EQ(sounds(), 2);

    // Awarding again, a hidden key and an unknown key leave the popup alone and stay silent.
    am->AddAch("Complete The Deadmines Dungeon");
    am->AddAch("Mulgore Quests Complete");
    am->AddAch("No Such Achievement");
    EXPECT_EQ(c->ach->at("nametb").text, "Hey You Guys!");
    EXPECT_EQ(sounds(), 2);
    EXPECT_EQ(am->achPoints, 25);
}

// Calls PopupTick directly, so the count depends on nothing but the loops here.
TEST_F(Achs, PopupLeavesOnTheHundredthTick) {
    am->LoadAchs(Value());
    auto c = play();
    am->AddAch("Reach Level 10");
    DisplayPtr pop = c->ach;
    // Runs 99 ticks, the last number at which the popup must still be there.
    for (int t = 1; t < 100; ++t) am->PopupTick(*c);
    EXPECT_EQ(c->ach, pop);
    EXPECT_EQ(pop->num("count"), 99);
    EXPECT_EQ(pop->parent(), game.overlay.get());
    am->PopupTick(*c);
    EXPECT_EQ(c->ach, nullptr);
    EXPECT_EQ(pop->parent(), nullptr);
    am->PopupTick(*c);  // nothing shown: nothing to count

    // A new award restarts the count with a fresh popup.
    am->AddAch("Reach Level 20");
    // The first popup uses up 59 ticks, then the second gets 99 of its own. Had the count carried
    // over, the second would have gone at its 41st tick, as 59 + 41 = 100.
    for (int t = 1; t < 60; ++t) am->PopupTick(*c);
    am->AddAch("Reach Level 30");
    for (int t = 1; t < 100; ++t) am->PopupTick(*c);
    ASSERT_NE(c->ach, nullptr);
    EXPECT_EQ(c->ach->at("nametb").text, "Not-So-Noob");
    am->PopupTick(*c);
    EXPECT_EQ(c->ach, nullptr);
    EXPECT_EQ(popups(), 0);
}

// The children come in a different order from the catalogue's, as the meta must depend on which
// are done and not on their sequence. The first five bring no points, popup or sound; the sixth
// brings the meta's 10 points and a single popup.
TEST_F(Achs, MetaCompletesWithItsLastChildInTheSameCall) {
    am->LoadAchs(Value());
    auto c = play();
    const char* children[] = {"Teldrassil Quests Complete", "Dun Morough Quests Complete", "Goldshire Quests Complete",
                              "Mulgore Quests Complete", "Durotar Quests Complete", "Tirisfal Glades Quests Complete"};
    for (int i = 0; i < 5; ++i) am->AddAch(children[i]);
    EXPECT_FALSE(at(43).done);
    EXPECT_EQ(c->ach, nullptr);
    EXPECT_EQ(sounds(), 0);
    EXPECT_EQ(am->achPoints, 0);
    am->AddAch(children[5]);
    EXPECT_TRUE(at(43).done);
    ASSERT_NE(c->ach, nullptr);
    EXPECT_EQ(c->ach->at("nametb").text, "Children's Chores");
    EXPECT_EQ(c->ach->at("pts").text, "10");
    EXPECT_EQ(sounds(), 1);
    EXPECT_EQ(at(43).mc->child("cover"), nullptr);
    EXPECT_EQ(barText(), "10/790");

    // "Hired Hand" waits for its two children that stand far behind it.
    for (const char* k : {"Westfall Quests Complete", "Darkshore Quests Complete", "Loch Modan Quests Complete",
                          "Silverpine Forest Quests Complete"})
        am->AddAch(k);
    // Four of five children are done here. The fifth is entry 92, far behind the meta at 50, so
    // one pass that tests metas before reaching their later children would miss it.
    EXPECT_FALSE(at(50).done);
    am->AddAch("The Barrens Quests Complete");
    EXPECT_TRUE(at(50).done);
    EXPECT_EQ(am->achPoints, 20);
}

// Builds up to one award short of the end, then checks that a single call grants the missing
// entry, the final meta and the ascension.
TEST_F(Achs, LastOtherAwardBringsTheFinalMetaSaveAndAscension) {
    am->LoadAchs(Value());
    auto c = play();
    game.slot = 4;
    // Every entry but the final meta and one exploration entry.
    for (std::size_t i = 0; i < 107; ++i)
        if (i != 5 && !at(i).aname.empty() && at(i).desc.rfind("Complete All Level", 0) != 0) am->AddAch(at(i).desc);
    // The quest metas were left out of the loop above so that their own children earn them here,
    // the way it happens in play.
    for (std::size_t i = 0; i < 107; ++i)
        if (at(i).aname.empty()) am->AddAch(at(i).desc);
    // 790 less 20 for the final meta and 5 for Explore Darkshore. The quest metas are already in
    // this sum, which shows that their children completed them.
    EXPECT_EQ(am->achPoints, 765);
    EXPECT_FALSE(at(107).done);
    EXPECT_EQ(game.asc, 0);
    int flushes = p.store.flushCount;

    // 765 + 5 = 770, just the final meta's 20 points short of the total, so the same call grants
    // it. Its popup then replaces Darkshore's, which is why one is left.
    am->AddAch("Explore Darkshore");
    EXPECT_TRUE(at(107).done);
    EXPECT_EQ(am->achPoints, 790);
    EXPECT_EQ(barText(), "790/790");
    EXPECT_EQ(barFill(), 1);
    ASSERT_NE(c->ach, nullptr);
    EXPECT_EQ(c->ach->at("nametb").text, "Meta is meta");
    EXPECT_EQ(c->ach->at("pts").text, "20");
    EXPECT_EQ(popups(), 1);
    EXPECT_FALSE(game.loading);
    // The slot is marked ascended in the names store, which is then closed.
    EXPECT_EQ(game.asc, 1);
    ASSERT_NE(game.ascs, nullptr);
    EXPECT_EQ((*game.ascs)[4], Value(int32_t{1}));
    EXPECT_EQ(game.names, nullptr);
    auto names = p.store.flushed("names");
    ASSERT_NE(names, nullptr);
    EXPECT_TRUE(names->get("ascs").isArray());
    EXPECT_GT(p.store.flushCount, flushes);

    // Later awards do not ascend again.
    flushes = p.store.flushCount;
    // One key already earned and one unknown: neither may write to the store again, although the
    // total still stands at its maximum.
    am->AddAch("Explore Darkshore");
    am->AddAch("Nothing at all");
    EXPECT_EQ(p.store.flushCount, flushes);
    EXPECT_EQ(game.asc, 1);
}

// The five keys cover a zone, a level, the raid, a hidden entry and the next to last entry, so a
// shift of the flags would show at either end of the order.
TEST_F(Achs, FlagsSurviveTheStoreInPlace) {
    am->LoadAchs(Value());
    for (const char* k : {"Explore Goldshire", "Reach Level 20", "Complete The Naxxramas Raid", "Uldum Quests Complete",
                          "Rest with only 1% hp remaining"})
        am->AddAch(k);
    auto saved = am->SaveAchs();
    ASSERT_EQ(saved->size(), 108u);
    for (const auto& v : *saved) EXPECT_TRUE(v.isBool());
    auto slot = p.stores().open("char1");
    slot->data().set("achs", Value(saved));
    slot->flush();
    slot->close();

    // The next run reads them back.
    HeadlessPlatform p2;
    // A second platform and game stand for the next start, so nothing can carry over in memory.
    Main next(p2);
    p2.finishLoading();
    next.amgr->Init();
    // Read through the first platform, because the slot was written to its store.
    Value read = p.stores().open("char1")->data().get("achs");
    next.amgr->LoadAchs(read);
    for (std::size_t i = 0; i < 108; ++i) {
        EXPECT_EQ(next.amgr->achs[i]->done, am->achs[i]->done) << i;
        // Hidden entries have no icon; for the others, the cover must be gone exactly where the
        // flag is set.
        if (next.amgr->achs[i]->mc) {
            EXPECT_EQ(next.amgr->achs[i]->mc->child("cover") == nullptr, am->achs[i]->done) << i;
        }
    }
    // The hidden Uldum entry is done but adds 0, so five flags give 55 points.
    EXPECT_EQ(next.amgr->achPoints, 5 + 10 + 20 + 20);
    EXPECT_EQ(next.amgr->achBar->at("valtb").text, "55/790");
    EXPECT_EQ(*next.amgr->SaveAchs(), *saved);
}

TEST_F(Achs, LoadCompletesMetasWhoseChildrenAreDoneWithoutPopup) {
    // Flags of the five children of "Hired Hand" but not of the meta itself.
    auto a = makeArray(Array(108, Value(false)));
    for (std::size_t i : {51, 52, 53, 91, 92}) (*a)[i] = Value(true);
    // The meta's own flag is false in the save, so its 10 points can come only from the test of
    // its children during loading.
    am->LoadAchs(Value(a));
    EXPECT_TRUE(at(50).done);
    EXPECT_EQ(am->achPoints, 10);
    EXPECT_EQ(at(50).mc->child("cover"), nullptr);
    EXPECT_EQ(barText(), "10/790");
    EXPECT_EQ(sounds(), 0);
}

// The final meta's flag is already set, so the ascension has to come from loading alone, with no
// award call after it.
TEST_F(Achs, LoadWithFinalMetaDoneAscendsTheSlotAgain) {
    game.slot = 2;
    game.loading = true;
    am->LoadAchs(allBut({}));
    EXPECT_EQ(am->achPoints, 790);
    EXPECT_EQ(game.asc, 1);
    EXPECT_EQ((*game.ascs)[2], Value(int32_t{1}));
    EXPECT_EQ(game.names, nullptr);  // so the save that ends the load writes no name
    EXPECT_EQ(sounds(), 0);
}

// Here loading leaves the final meta open at 770 points, although the others are done. It takes
// one award call, even with a key that matches nothing, to grant it.
TEST_F(Achs, LoadWithAllButTheFinalMetaAwardsItAtTheFirstAwardCall) {
    game.slot = 7;
    game.loading = true;
    am->LoadAchs(allBut({107}));
    EXPECT_EQ(am->achPoints, 770);
    EXPECT_FALSE(at(107).done);
    EXPECT_EQ(game.asc, 0);
    // The zone code's quest key of the raid zone matches nothing but still runs the final test.
    am->AddAch("Naxxramas (Raid) Quests Complete");
    EXPECT_TRUE(at(107).done);
    EXPECT_EQ(am->achPoints, 790);
    EXPECT_EQ(game.asc, 1);
    EXPECT_EQ((*game.ascs)[7], Value(int32_t{1}));
    EXPECT_TRUE(game.loading);  // the save inside the award is skipped during a load
    EXPECT_EQ(sounds(), 0);
}

// Anything but a true flag counts as not done, and the bad element must not spoil its neighbours.
// The catalogue keeps its size and total whatever the save holds.
TEST_F(Achs, DamagedFlagsReadAsNotDone) {
    struct Case {
        const char* what;
        Value flags;
        int points;
    };
    // Three explorations at 5 points make the 15 expected below; the entries past the end of the
    // array stay open.
    auto shortArr = makeArray({Value(true), Value(true), Value(true)});
    auto longArr = makeArray(Array(130, Value(true)));
    // Seven elements are then overwritten. Six of them are a number, text, array, record or
    // nothing, and index 6 is a real true, so 5 points prove that reading goes on past the bad
    // ones.
    auto oddTypes = makeArray(Array(108, Value(false)));
    (*oddTypes)[0] = Value(int32_t{1});
    (*oddTypes)[1] = Value(1.0);
    (*oddTypes)[2] = Value("true");
    (*oddTypes)[3] = Value(makeArray({Value(true)}));
    (*oddTypes)[4] = Value(makeRecord());
    (*oddTypes)[5] = Value();
    (*oddTypes)[6] = Value(true);
    Case cases[] = {
        {"shorter array", Value(shortArr), 15},
        {"longer array", Value(longArr), 790},
        {"elements of other types", Value(oddTypes), 5},
        {"a number", Value(int32_t{1}), 0},
        {"a text", Value("achs"), 0},
        {"a record", Value(makeRecord()), 0},
        {"an empty array", Value(makeArray()), 0},
    };
    // Builds a new game per case, so flags and points of one cannot leak into the next.
    for (auto& c : cases) {
        HeadlessPlatform hp;
        Main g(hp);
        hp.finishLoading();
        g.amgr->Init();
        g.amgr->LoadAchs(c.flags);
        EXPECT_EQ(g.amgr->achPoints, c.points) << c.what;
        EXPECT_EQ(g.amgr->achMax, 790) << c.what;
        EXPECT_EQ(g.amgr->SaveAchs()->size(), 108u) << c.what;
    }
}

TEST_F(Achs, DamagedFlagsWithFinalMetaButNotAllOthersDoNotLoopForever) {
    // The final meta saved as done while one 20-point entry is not: the points stand 20 short of the total
    // with the final meta already earned. Every later award must still return.
    am->LoadAchs(allBut({97}));
    EXPECT_EQ(am->achPoints, 770);
    am->AddAch("Naxxramas (Raid) Quests Complete");
    am->AddAch("Explore Goldshire");
    EXPECT_EQ(am->achPoints, 770);
    // The entry left open can still be earned afterwards: 770 + 20 = 790.
    am->AddAch("Kill something with 1 regular attack");
    EXPECT_EQ(am->achPoints, 790);
}

// A dungeon's bonus holds in one level bracket, from the end of the bracket before it up to the
// level named in its text, that level excluded. The Deadmines one covers 29 but not 30, where
// Blackfathom Depths takes over.
TEST_F(Achs, DungeonBonusByLevelBracket) {
    am->LoadAchs(Value());
    // Both ends of a bracket are listed where a dungeon appears twice; for the 40 and 50 brackets
    // just the lower end is.
    struct Case { int32_t level; const char* key; } cases[] = {
        {1, "Complete The Deadmines Dungeon"},          {29, "Complete The Deadmines Dungeon"},
        {30, "Complete The Blackfathom Depths Dungeon"}, {39, "Complete The Blackfathom Depths Dungeon"},
        {40, "Complete The Scarlet Monastery Dungeon"},  {50, "Complete The Zul'Farrak Dungeon"},
        {60, "Complete The Scholomance Dungeon"},        {69, "Complete The Scholomance Dungeon"},
        {70, "Complete The Hellfire Citadel Dungeon"},   {79, "Complete The Hellfire Citadel Dungeon"},
        {80, "Complete The Utgarde Keep Dungeon"},       {85, "Complete The Utgarde Keep Dungeon"},
    };
    for (const auto& c : cases) EXPECT_FALSE(am->CheckBonus(c.level)) << c.level;
    // The dungeons without a bonus give none at any level.
    for (const char* k : {"Complete The Coilfang Resevoir Dungeon", "Complete The Halls of Origination Dungeon",
                          "Complete The Heroic Stonecore Dungeon", "Complete The Naxxramas Raid"})
        am->AddAch(k);
    // Goes below level 1 and above 85 too, so no bracket can open at the edges.
    for (int32_t l = 0; l <= 90; ++l) EXPECT_FALSE(am->CheckBonus(l)) << l;
    // Each bonus dungeon answers exactly its own bracket.
    for (const auto& c : cases) {
        HeadlessPlatform hp;
        Main g(hp);
        hp.finishLoading();
        g.amgr->Init();
        g.amgr->LoadAchs(Value());
        g.amgr->AddAch(c.key);
        EXPECT_TRUE(g.amgr->CheckBonus(c.level)) << c.level;
        // Both rows of the same dungeon are skipped, as its bonus rightly answers at either level.
        for (const auto& o : cases)
            if (std::string(o.key) != c.key) {
                EXPECT_FALSE(g.amgr->CheckBonus(o.level)) << c.key << " at " << o.level;
            }
    }
}

// The bonus makes a third line in the tooltip and is left out, line break included, for entries
// without one. Moving the pointer away clears nothing; the next icon overwrites the text.
TEST_F(Achs, HoverWritesTheTooltipWhichStays) {
    am->LoadAchs(Value());
    p.hover("achScreen/d1");
    EXPECT_EQ(p.at("achScreen/motb").text,
              "Hey You Guys!:\nComplete The Deadmines Dungeon\nBonus: %5 exp gain until level 30");
    p.out("achScreen/d1");
    EXPECT_EQ(p.at("achScreen/motb").text,
              "Hey You Guys!:\nComplete The Deadmines Dungeon\nBonus: %5 exp gain until level 30");
    p.hover("achScreen/e1");
    EXPECT_EQ(p.at("achScreen/motb").text, "We Must Kill Boars:\nExplore Goldshire");
    // The pointer over a covered icon reaches the icon itself.
    p.hover("achScreen/m11/cover");
    EXPECT_EQ(p.at("achScreen/motb").text,
              "Meta is meta:\nComplete all other achievements\nBonus: New characters start with an heirloom weapon!");
    // An entry without a title shows its key alone.
    EXPECT_EQ(at(44).Tip(), "Teldrassil Quests Complete");
}

// Hiding moves the screen 1000 to the right without asking where it is, so a second release takes
// it from 1000 to 2000. A caller must not assume that a hidden screen stands at exactly 1000.
TEST_F(Achs, CloseButtonHidesWithoutTestingThePosition) {
    am->LoadAchs(Value());
    DisplayObject& screen = *game.achScreen;
    Main::show(screen);
    EXPECT_EQ(screen.x, 0);
    EXPECT_TRUE(p.release("achScreen/db"));
    EXPECT_EQ(screen.x, 1000);
    EXPECT_TRUE(p.release("achScreen/db"));
    EXPECT_EQ(screen.x, 2000);
    EXPECT_TRUE(p.release("achScreen/sb"));
}

TEST_F(Achs, ScreenLayoutFitsTheStageWithoutOverlaps) {
    am->LoadAchs(Value());
    // A log line containing "symbols:" fails the test before the positions are looked at.
    for (const auto& line : p.log) EXPECT_EQ(line.find("symbols:"), std::string::npos) << line;
    DisplayObject& screen = *game.achScreen;
    struct Box { std::string name; double x, y, w, h; };
    std::vector<Box> boxes;
    // Records a named child's box after checking that it exists, has a size and lies within 800 by
    // 600. A missing child is reported and skipped, so the remaining ones are still checked.
    auto box = [&](const std::string& name) {
        DisplayPtr o = screen.child(name);
        EXPECT_NE(o, nullptr) << name;
        if (!o) return;
        double w = o->look.w, h = o->look.h;
        EXPECT_TRUE(w > 0 && h > 0) << name;
        boxes.push_back({name, o->x, o->y, w, h});
        EXPECT_TRUE(o->x >= 0 && o->y >= 0 && o->x + w <= 800 && o->y + h <= 600) << name;
    };
    for (const auto& a : am->achs)
        if (a->mc) box(a->mc->name);
    box("db");
    box("sb");
    box("achBar");
    for (const char* t : {"motb", "deathstb", "killstb", "reststb", "hittb", "takentb", "duelstb", "hourstb"}) {
        box(t);
        EXPECT_TRUE(screen.child(t)->isText) << t;
    }
    EXPECT_TRUE(screen.child("motb")->multiline);
    // Takes each pair once. With 74 icons, 3 controls and 8 texts that makes 85 boxes and 3570
    // pairs.
    for (std::size_t i = 0; i < boxes.size(); ++i)
        for (std::size_t j = i + 1; j < boxes.size(); ++j) {
            const Box &a = boxes[i], &b = boxes[j];
            // Two boxes are apart when one ends at or before the start of the other on either
            // axis. Touching edges pass: a box at x 0 with width 40 and one at x 40 do not
            // overlap.
            bool apart = a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y;
            EXPECT_TRUE(apart) << a.name << " overlaps " << b.name;
        }
}
