// The talent manager: tier locks, refund, the readiness wait, the priority order with the ability bar,
// the name lookup, the damage weight, and the saved arrays with damaged ones.
#include <gtest/gtest.h>

#include <vector>

#include "GameFixture.h"
#include "TalentFixture.h"

using namespace tv;
using tvtest::TalentRules;

namespace {

// Builds a class's talents through the fixture, acts on them by slot double-clicks, icon presses
// or direct calls to the manager, and compares levels, tree sums, covers and bar places. One list
// holds the talents, and its order is the casting priority: MoveToFront changes it and Respec
// leaves it alone. Saving writes two parallel arrays, levels and names, in that order. Loading
// pairs them up again on a freshly built manager while game.loading is set, and the builder's
// order stays. The last test takes the same path through a stored slot and a second game run.
std::vector<std::string> order(const TalentMgr& m) {
    std::vector<std::string> names;
    for (const auto& t : m.talents) names.push_back(t->tname);
    return names;
}

// The relative order of some names within the priority order.
std::vector<std::string> among(const TalentMgr& m, const std::vector<std::string>& some) {
    // The outer loop walks the priority, so the result follows that order whatever the order of
    // the names asked for. A name the manager does not hold simply drops out.
    std::vector<std::string> out;
    for (const auto& n : order(m))
        for (const auto& s : some)
            if (n == s) out.push_back(n);
    return out;
}

// Takes doubles, not ints, so that damaged levels such as 2.7, -3 or 1e12 can be put in an array
// as well.
Value ints(std::initializer_list<double> v) {
    Array a;
    for (double x : v) a.emplace_back(x);
    return Value(makeArray(std::move(a)));
}

}  // namespace

TEST_F(TalentRules, ANewCharacterHasOnlyTheFirstTierOpen) {
    make("Rogue");
    // Slots t1 to t3 are the first tier, one for each tree, and each further tier takes the next
    // three numbers. Tree 0 therefore runs down t1, t4, t7, t10, t13.
    for (int n = 1; n <= 15; ++n) {
        EXPECT_EQ(covered(n), n > 3) << "t" << n;
        EXPECT_TRUE(slot(n).doubleClickEnabled) << "t" << n;
        if (covered(n)) {
            EXPECT_EQ(slot(n).children().back(), slot(n).obj("cover")) << "the cover is on top";
        }
    }
    // The character has no points here, so a double-click must do nothing on open slots and
    // covered ones alike, and the count of points must not drop below 0.
    for (int n : {1, 2, 3, 4, 15}) p.doubleClick("mainScreen/overlay/talentPanel/t" + std::to_string(n));
    for (const auto& talent : tm().talents) EXPECT_EQ(talent->level, 0) << talent->tname;
    EXPECT_EQ(c().tPoints, 0);
}

TEST_F(TalentRules, PointsInATreeOpenItsNextTiersOnly) {
    make("Rogue");
    c().tPoints = 5;
    // With ctrl held, one double-click puts all five points into the talent instead of one.
    game.ctrlDown = true;
    p.doubleClick("mainScreen/overlay/talentPanel/t1");  // Cheap Shot, tree 0
    EXPECT_EQ(t("Cheap Shot").level, 5);
    EXPECT_EQ(tm().tree, (std::array<int32_t, 3>{5, 0, 0}));
    // t4 is the next tier of the same tree and opens at 5 points. t5 and t6 belong to the other
    // trees, which still have none, and t7 needs 10 in tree 0.
    EXPECT_FALSE(covered(4));
    EXPECT_TRUE(covered(5));
    EXPECT_TRUE(covered(6));
    EXPECT_TRUE(covered(7));
    c().tPoints = 5;
    p.doubleClick("mainScreen/overlay/talentPanel/t4");  // Ambush
    EXPECT_EQ(t("Ambush").level, 5);
    EXPECT_FALSE(covered(7));
    EXPECT_TRUE(covered(10));
    EXPECT_EQ(c().tPoints, 0);
    // A covered slot only looks locked; one cover per slot however often the locks are refreshed.
    tm().BlockTalents();
    // The refreshes must not stack icons: the count below looks at t10, which is still locked with
    // 10 points in its tree.
    tm().BlockTalents();
    int covers = 0;
    for (const auto& k : slot(10).children())
        if (k->symbol == "IconOverlayAsset") ++covers;
    EXPECT_EQ(covers, 1);
}

TEST_F(TalentRules, RefundGivesBackOnePointPerLevelFromTen) {
    // From level 10 on the refund is level - 9, so level 85 gives 76. Below 10 it is 0, not a
    // negative number.
    struct Case {
        int level, points;
    } cases[] = {{1, 0}, {9, 0}, {10, 1}, {11, 2}, {85, 76}};
    make("Rogue");
    for (const Case& k : cases) {
        c().level = k.level;
        // The same character goes through all the cases, which shows that Respec sets the points
        // and does not add to them. Adding would give 1 + 2 = 3 at level 11.
        tm().Respec();
        EXPECT_EQ(c().tPoints, k.points) << "level " << k.level;
    }
}

TEST_F(TalentRules, RefundClearsEveryLevelAndKeepsOrderAndCooldowns) {
    make("Rogue");
    auto e = foe(0);
    // 4 + 6 + 3 = 13 points are spent, yet the refund at level 20 is 11: it comes from the
    // character's level, not from what was in the talents.
    Talent& ss = spend("Sinister Strike", 4);
    Talent& cs = spend("Cheap Shot", 6);
    spend("Ambush", 3);
    // Moves the priority away from the builder's order, as a refund that reset the order would
    // otherwise pass unseen.
    tm().MoveToFront(ss);
    // Brings Cheap Shot's cooldown from 300 to 290, so that a kept cooldown can be told from a
    // fresh one.
    tick(10);
    const auto before = order(tm());
    const int32_t cd = cs.CD;
    c().level = 20;
    tm().Respec();
    EXPECT_EQ(c().tPoints, 11);
    EXPECT_EQ(tm().abilities, 0);
    EXPECT_EQ(tm().tree, (std::array<int32_t, 3>{0, 0, 0}));
    for (const auto& talent : tm().talents) {
        EXPECT_EQ(talent->level, 0) << talent->tname;
        EXPECT_EQ(talent->lvltb->text, "0/10") << talent->tname;
        EXPECT_FALSE(onBar(*talent)) << talent->tname;
    }
    for (int n = 4; n <= 15; ++n) EXPECT_TRUE(covered(n));
    EXPECT_EQ(order(tm()), before);
    EXPECT_EQ(cs.CD, cd);
    // Relearnt, it keeps the cooldown it had; unlearnt talents do not count down.
    tick(5);
    // Five ticks passed while the talent was at level 0, and the cooldown did not move.
    EXPECT_EQ(cs.CD, cd);
    spend("Cheap Shot", 1);
    EXPECT_EQ(cs.ability->x, 44);  // the bar starts again from the first place
    // Stops one tick short of the kept cooldown. The stun must be missing here and present one
    // tick later, so neither a restart at 300 nor an early cast would pass.
    tick(cd - 1);
    EXPECT_EQ(e->CheckBuffs("Cheap Shot"), nullptr);
    tick();
    EXPECT_NE(e->CheckBuffs("Cheap Shot"), nullptr);
}

TEST_F(TalentRules, ANewAbilityWaitsItsFullBuilderCooldown) {
    make("Rogue");
    auto e = foe(0);
    spend("Cheap Shot", 1);
    // 300 ticks are 15 seconds at 20 ticks a second. Learning the ability does not make it ready
    // at once.
    tick(299);
    EXPECT_EQ(e->CheckBuffs("Cheap Shot"), nullptr);
    tick();
    EXPECT_NE(e->CheckBuffs("Cheap Shot"), nullptr);
}

TEST_F(TalentRules, PressingAnIconReordersThePriorityAndTheBar) {
    make("Rogue");
    const std::vector<std::string> abc = {"Sinister Strike", "Vanish", "Mug"};  // builder order A, B, C
    Talent& a = t("Sinister Strike");
    Talent& b = spend("Vanish", 1);
    // A press moves the talent to the front of the priority. Those it passes keep their order
    // among themselves, so B, A, C follows from A, B, C.
    p.pressAt("mainScreen/overlay/VanishAbilityAsset", 5, 5);
    EXPECT_EQ(order(tm()).front(), "Vanish");
    EXPECT_EQ(among(tm(), abc), (std::vector<std::string>{"Vanish", "Sinister Strike", "Mug"}));
    Talent& cc = spend("Mug", 1);
    spend("Sinister Strike", 1);
    // New icons go to the end of the bar; the bar shows B, C, A while the priority is B, A, C.
    EXPECT_EQ(b.ability->x, 44);
    // Places on the bar are 40 apart and start at 44, so the third icon stands at 124.
    EXPECT_EQ(cc.ability->x, 84);
    EXPECT_EQ(a.ability->x, 124);
    EXPECT_EQ(among(tm(), abc), (std::vector<std::string>{"Vanish", "Sinister Strike", "Mug"}));
    // The next press lays the bar out in the new priority order.
    p.pressAt("mainScreen/overlay/PickPocketAbilityAsset", 5, 5);
    // Mug's icon goes by the symbol PickPocketAbilityAsset, which is why that press brings Mug to
    // the front.
    EXPECT_EQ(among(tm(), abc), (std::vector<std::string>{"Mug", "Vanish", "Sinister Strike"}));
    EXPECT_EQ(cc.ability->x, 44);
    EXPECT_EQ(b.ability->x, 84);
    EXPECT_EQ(a.ability->x, 124);
    for (Talent* x : {&a, &b, &cc}) EXPECT_EQ(x->ability->y, 564);
    // Laying the bar out again must neither count an icon twice nor lose or double a talent in the
    // list.
    EXPECT_EQ(tm().abilities, 3);
    EXPECT_EQ(tm().talents.size(), 15u);
}

TEST_F(TalentRules, SapsIconAnswersHoverButNoPress) {
    make("Rogue");
    spend("Sap", 1);
    const auto before = order(tm());
    // The false result means that nothing answered the press, and the unchanged order confirms it.
    // The hover on the same icon does find a handler.
    EXPECT_FALSE(p.pressAt("mainScreen/overlay/SapAbilityAsset", 5, 5));
    EXPECT_EQ(order(tm()), before);
    EXPECT_TRUE(p.hover("mainScreen/overlay/SapAbilityAsset"));
    EXPECT_EQ(tip(), "Talent: Sap\nStuns a single enemy until it is attacked.  Cooldown is 56 seconds.");
}

TEST_F(TalentRules, PullsWaitOnlyForLearntAbilitiesShorterThanTheWait) {
    make("Warrior");
    // The wait is in seconds while cooldowns are in ticks, 20 to the second. An ability holds the
    // pull only if its full cooldown is shorter than the wait and it is still counting down.
    c().stmgr->waitval = 10;
    EXPECT_TRUE(tm().Ready());
    Talent& cleave = spend("Cleave", 1);  // 200 ticks: 10 s, not shorter than the wait
    Talent& hs = spend("Heroic Strike", 1);  // 140 ticks: 7 s
    Talent& rage = spend("Rage", 1);
    t("Execute").CD = 50;  // unlearnt
    // Cleave, Rage and Execute all stay above 0 to the end, so Heroic Strike alone decides: its
    // step from 1 to 0 turns the answer to true.
    cleave.CD = 100;
    rage.CD = 3;
    hs.CD = 1;
    EXPECT_FALSE(tm().Ready());
    hs.CD = 0;
    EXPECT_TRUE(tm().Ready());
    hs.CD = 1;
    c().stmgr->waitval = 7;  // 7 s is not shorter than 7 s
    EXPECT_TRUE(tm().Ready());
    // No cooldown is shorter than a wait of 0, so the pull is ready although Heroic Strike still
    // counts.
    c().stmgr->waitval = 0;
    EXPECT_TRUE(tm().Ready());
}

TEST_F(TalentRules, AGhoulNotRaisedNeverHoldsAPull) {
    make("Death Knight");
    c().stmgr->waitval = 10;
    Talent& ghoul = spend("Ghoul", 1);
    tick();
    // The talent is learnt and stands above 0, yet it does not hold the pull while its ghoul flag
    // is unset. Setting the flag makes it count like other abilities.
    EXPECT_EQ(ghoul.CD, 100);
    EXPECT_TRUE(tm().Ready());
    ghoul.ghoul = true;
    tick();
    EXPECT_FALSE(tm().Ready());
}

TEST_F(TalentRules, LookupIsByExactName) {
    make("Rogue");
    Talent* cs = tm().CheckTalent("Cheap Shot");
    ASSERT_NE(cs, nullptr);
    // CheckTalent also finds talents without points, so a result that is not null does not mean
    // learnt. The character's own learnt() returns null for the same name at level 0.
    EXPECT_EQ(cs->level, 0);
    EXPECT_EQ(tm().CheckTalent("cheap shot"), nullptr);
    EXPECT_EQ(tm().CheckTalent("Cheap Shot "), nullptr);
    EXPECT_EQ(tm().CheckTalent("Whirlwind"), nullptr);
    EXPECT_EQ(c().learnt("Cheap Shot"), nullptr);
}

TEST_F(TalentRules, DamageWeightPerClassIsFixed) {
    struct Case {
        const char* mclass;
        double weight;
    } cases[] = {{"Rogue", 0.065},   {"Warrior", 0.06}, {"Mage", 0.15},    {"Priest", 0.15},
                 {"Druid", 0.07},    {"Paladin", 0.065}, {"Hunter", 0.065}, {"Warlock", 0.065},
                 {"Shaman", 0.065},  {"Death Knight", 0.06}};
    for (const Case& k : cases) {
        make(k.mclass);
        const double w = tm().GetDPS();
        EXPECT_DOUBLE_EQ(w, k.weight) << k.mclass;
        // Not moved by the priority, not even in its last bit.
        for (const auto& talent : std::vector<std::shared_ptr<Talent>>(tm().talents)) tm().MoveToFront(*talent);
        // Compared exactly, where the check above allows a few units in the last place. The loop
        // goes over a copy of the list because MoveToFront changes the list itself, which would
        // upset a walk over it.
        EXPECT_EQ(tm().GetDPS(), w) << k.mclass;
    }
}

TEST_F(TalentRules, SavedArraysFollowThePriorityAndComeBackByName) {
    make("Rogue");
    c().level = 40;
    spend("Cheap Shot", 5);
    spend("Ambush", 5);
    spend("Backstab", 10);
    spend("Mug", 3);
    spend("Sinister Strike", 1);
    tm().MoveToFront(t("Backstab"));
    // Moved last, so it ends up first: the saved arrays begin with Mug, then Backstab.
    tm().MoveToFront(t("Mug"));
    // Seven points stay unspent. The load has to restore the levels without paying for them out of
    // these.
    c().tPoints = 7;
    const Value levels(tm().SaveTalents());
    const Value names(tm().SaveTalentsNames());
    // Talents without points are saved too, so the two arrays have one entry for each talent and
    // index i means the same talent in both.
    ASSERT_EQ(levels.array()->size(), 15u);
    EXPECT_EQ(*(*names.array())[0].asText(), "Mug");
    EXPECT_EQ(*(*levels.array())[0].asInt(), 3);
    EXPECT_EQ(*(*names.array())[1].asText(), "Backstab");
    EXPECT_EQ(*(*levels.array())[1].asInt(), 10);

    // The load: a character with its class builder, then the arrays while loading.
    game.player = std::make_shared<Char>("Aria", "Human", "", "Female", game, true);
    c().mclass = "Rogue";
    // The builder has to run before the load, because LoadTalents finds its talents by name among
    // those already there.
    tm().InitRogue();
    c().tPoints = 7;
    game.loading = true;
    tm().LoadTalents(levels, names);
    game.loading = false;
    EXPECT_EQ(c().tPoints, 7);
    EXPECT_EQ(t("Cheap Shot").level, 5);
    EXPECT_EQ(t("Ambush").level, 5);
    EXPECT_EQ(t("Backstab").level, 10);
    EXPECT_EQ(t("Mug").level, 3);
    EXPECT_EQ(t("Sinister Strike").level, 1);
    // Cheap Shot 5, Ambush 5 and Backstab 10 make 20 in tree 0. Mug's 3 and Sinister Strike's 1
    // are the other two trees.
    EXPECT_EQ(tm().tree, (std::array<int32_t, 3>{20, 3, 1}));
    EXPECT_EQ(t("Backstab").lvltb->text, "10/10");
    // The priority is the builder's again, and the bar shows the abilities in that order.
    EXPECT_EQ(order(tm()).front(), "Cheap Shot");
    EXPECT_EQ(t("Cheap Shot").ability->x, 44);
    EXPECT_EQ(t("Sinister Strike").ability->x, 84);
    // The four icons follow each other without a gap, so Ambush, learnt as well and earlier than
    // Backstab in the builder's order, takes no place on the bar.
    EXPECT_EQ(t("Mug").ability->x, 124);
    EXPECT_EQ(t("Backstab").ability->x, 164);
    // Each tier needs 5 more points in its tree, so the 20 in tree 0 open it down to t13.
    for (int n : {4, 7, 10, 13}) EXPECT_FALSE(covered(n)) << "t" << n;
}

TEST_F(TalentRules, DamagedArraysRestoreWhatFitsAndNeverCrash) {
    // The builder's order, which matters when a load has no usable names: levels then go by
    // position, 0 being Cheap Shot, 1 Dual Wield and 14 Backstab.
    auto names15 = [] {
        Array a;
        for (const char* n : {"Cheap Shot", "Dual Wield", "Ambush", "Sap", "Poison", "Critical Strike", "Agile Strikes",
                              "Sinister Strike", "Subtlety", "Cunning", "Vanish", "Mug", "Dodge", "Adrenaline Rush",
                              "Backstab"})
            a.emplace_back(n);
        return a;
    };
    // Each case gets a fresh list of names with one change made to it, so the cases cannot affect
    // each other.
    auto with = [&](std::function<void(Array&)> change) {
        Array a = names15();
        change(a);
        return Value(makeArray(std::move(a)));
    };
    const Value none;
    // Without a usable names array the levels go by position: 3 levels fill the first three
    // talents, but 16 are too many and nothing is restored. With names the two lengths must agree,
    // so 14 levels against 15 names restore nothing either.
    struct Case {
        const char* what;
        Value levels, names;
        int cheapShot, dualWield, backstab, points;  // levels after, and unspent points from 3
    } cases[] = {
        {"15 names, 14 levels", ints({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}), with([](Array&) {}), 0, 0, 0, 3},
        {"15 levels, no names", ints({2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4}), none, 2, 3, 4, 3},
        {"3 levels, no names", ints({2, 3, 1}), none, 2, 3, 0, 3},
        {"16 levels, no names", ints({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}), none, 0, 0, 0, 3},
        {"names of the wrong type", ints({2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4}), Value(7), 2, 3, 4, 3},
        {"levels of the wrong type", Value("2,3"), with([](Array&) {}), 0, 0, 0, 3},
        {"levels absent", none, with([](Array&) {}), 0, 0, 0, 3},
        // A level is read as 0 to 10: a damaged one grants no points beyond that.
        {"odd level values", ints({2.7, -3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1e12}), with([](Array&) {}), 2, 0, 10, 3},
        {"a level above ten", ints({12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), with([](Array&) {}), 10, 0, 0, 3},
        {"names reordered, one unknown, one not text",
         ints({4, 6, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 9}),
         with([](Array& a) {
             // Level i belongs to name i, so after the swap Backstab gets the 4 at index 0 and
             // Cheap Shot the 9 at index 14.
             std::swap(a[0], a[14]);  // Backstab first, Cheap Shot last
             // The 6 at this index has no readable name and is dropped. Dual Wield stays at 0, and
             // the entries after it still load.
             a[1] = Value(5.0);       // Dual Wield's name damaged
             a[2] = Value("Whirlwind");
         }),
         9, 0, 4, 3},
        {"a name twice: the first counts", ints({4, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
         with([](Array& a) { a[1] = Value("Cheap Shot"); }), 4, 0, 0, 3},
    };
    for (Case& k : cases) {
        make("Rogue");
        // A load must bring its own points: the 3 unspent ones are still there in every case,
        // including those that restore nothing.
        c().tPoints = 3;
        game.loading = true;
        tm().LoadTalents(k.levels, k.names);
        game.loading = false;
        EXPECT_EQ(t("Cheap Shot").level, k.cheapShot) << k.what;
        EXPECT_EQ(t("Dual Wield").level, k.dualWield) << k.what;
        EXPECT_EQ(t("Backstab").level, k.backstab) << k.what;
        EXPECT_EQ(c().tPoints, k.points) << k.what;
        int spent = 0;
        for (const auto& talent : tm().talents) spent += talent->level;
        // Whatever was dropped or cut to 10, the tree sums must match the levels, since the tier
        // locks depend on them.
        EXPECT_EQ(tm().tree[0] + tm().tree[1] + tm().tree[2], spent) << k.what;
    }
}

TEST_F(TalentRules, RestoringWithADebtOfPointsRepaysItFirst) {
    make("Rogue");
    c().tPoints = -3;
    game.loading = true;
    // Five points are granted for the saved level, but -3 + 5 leaves only 2 to spend. The talent
    // therefore comes back at level 2 with no points left over.
    tm().LoadTalents(ints({5}), Value());
    game.loading = false;
    EXPECT_EQ(t("Cheap Shot").level, 2);
    EXPECT_EQ(c().tPoints, 0);
}

TEST(TalentsSaved, SpentPointsComeBackWithTheSlot) {
    // Declared outside the block so that it outlives the first run. The second run shares nothing
    // else with it.
    MemoryStoreProvider stores;
    {
        tv::testing::GameRun run(stores);
        run.create(1, "Aria");
        ASSERT_TRUE(run.inPlay());
        Char& c = *run.game.player;
        c.tPoints = 5;
        c.UpdateStats();
        run.p.release("mainScreen/overlay/actionPanel/talentsb");
        run.game.ctrlDown = true;
        run.p.doubleClick("mainScreen/overlay/talentPanel/t1");  // Cheap Shot, 5
        // Without ctrl the next double-click spends a single point, on Mug.
        run.game.ctrlDown = false;
        c.tPoints = 1;
        run.p.doubleClick("mainScreen/overlay/talentPanel/t2");  // Mug, 1
        run.p.pressAt("mainScreen/overlay/PickPocketAbilityAsset", 3, 3);
        ASSERT_EQ(c.tmgr->talents.front()->tname, "Mug");
        run.p.release("mainScreen/overlay/talentPanel/cancelb");  // closing saves
        auto saved = tv::testing::storedRecord(stores, "char1");
        ASSERT_TRUE(saved);
        // The stored record keeps the changed priority, Mug first, although the load below goes
        // back to the builder's order.
        EXPECT_EQ(*saved->get("nTalents").array()->front().asText(), "Mug");
    }
    tv::testing::GameRun run(stores);
    run.select(1);
    ASSERT_TRUE(run.inPlay());
    TalentMgr& m = *run.game.player->tmgr;
    EXPECT_EQ(m.CheckTalent("Cheap Shot")->level, 5);
    EXPECT_EQ(m.CheckTalent("Mug")->level, 1);
    EXPECT_EQ(m.tree, (std::array<int32_t, 3>{5, 1, 0}));
    // The restored 6 levels neither leave spare points nor a debt.
    EXPECT_EQ(run.game.player->tPoints, 0);
    EXPECT_EQ(m.talents.front()->tname, "Cheap Shot");  // the builder's order again
    EXPECT_EQ(m.CheckTalent("Cheap Shot")->ability->x, 44);
    EXPECT_EQ(m.CheckTalent("Mug")->ability->x, 84);
    EXPECT_EQ(run.p.at("mainScreen/overlay/talentPanel/t1/tb").text, "5/10");
}
