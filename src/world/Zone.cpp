#include "world/Zone.h"

#include <cmath>

#include "character/Bar.h"
#include "character/Enemy.h"
#include "platform/Numbers.h"
#include "shell/Main.h"

namespace tv {

Zone::Zone(int32_t done, int32_t num, std::string name, Main& main)
    : zname(std::move(name)), questNum(num), questsComplete(done), mgr(main) {}

std::shared_ptr<MobInfo> Zone::GetMob(int32_t level) {
    const int32_t top = topLevel();
    int32_t r = level - 5 + drawIndex(10, mgr.platform.rnd());
    // The first test is against minLvl + 9 in every zone, so in the zones that top out at 85 a draw of 86 to
    // 89 passes it and only the last step brings it down, after the list was chosen.
    if (r > minLvl + 9) r = top;
    if (r < minLvl) r = minLvl;
    int32_t s = r;
    if (level > top || minLvl == 85) s = drawIndex(9, mgr.platform.rnd());
    const int32_t band = s % 10;
    auto& list = band <= 2 ? lowMobs : band <= 5 ? medMobs : highMobs;
    std::shared_ptr<MobInfo> rec = list[static_cast<std::size_t>(drawIndex(static_cast<double>(list.size()), mgr.platform.rnd()))];
    if (r > 85) r = 85;
    rec->lvl = r;
    return rec;
}

std::shared_ptr<QuestInfo> Zone::GetQuest() {
    const int32_t q = questsComplete;
    const int32_t n = questNum;
    if (q >= n) return nullptr;
    auto& list = q < n / 3.0 ? lowMobs : q < 2.0 * n / 3.0 ? medMobs : highMobs;
    auto quest = std::make_shared<QuestInfo>();
    quest->mob = list[static_cast<std::size_t>(q) % list.size()];
    quest->max = 5 + drawIndex(11, mgr.platform.rnd());
    quest->lvl = minLvl + static_cast<double>(q) / n * 10;
    if (quest->lvl > 85) quest->lvl = 85;
    quest->val = 0;
    return quest;
}

std::shared_ptr<Enemy> Zone::GetInstance(int32_t level) {
    (void)level;  // the dungeon sets its own levels
    const int32_t p = inPos;
    const int32_t n = static_cast<int32_t>(instance.size());
    if (p >= n) return nullptr;
    MobInfo& rec = *instance[static_cast<std::size_t>(p)];
    int32_t step = 0;
    if (minLvl > 29) step = 2;
    if (minLvl > 39) step = 6;
    if (minLvl > 59) step = 8;
    if (minLvl > 69) step = 10;
    if (minLvl > 79) step = 11;
    const bool deepholm = zname == "Deepholm";
    rec.lvl = deepholm ? 120 + 2 * p : minLvl + 16 + 2 * p + step;

    // Hit points, damage and experience come from the record level; everything after sees the shown level.
    auto e = std::make_shared<Enemy>(rec, 0, mgr);
    e->level = minLvl + 9 > 85 ? 85 : minLvl + 9;
    if (e->hpBar) Bar::SetText(*e->hpBar, "toptb", e->type);
    e->xp = toInt(e->xp * 2.0);

    int32_t tier = 1;
    if (minLvl < 40) {
        if (p == n - 1) tier = 2;
    } else if (minLvl < 70) {
        if (p >= n - 3) tier = 2;
        const double r = mgr.platform.rnd();
        if (p == n - 1 && r > 0.5) tier = 3;
    } else {
        if (p >= n - 5) tier = 2;
        if (p == n - 1) tier = 3;
    }
    if (deepholm) tier = 3;
    e->RandomItem("Trash", tier);
    e->elite = true;
    return e;
}

void Zone::ZoneOver(const PointerEvent&) {
    if (!mgr.worldMap) return;
    std::string line = zname + " " + faction + " ";
    appendInt(line, minLvl);
    line += '-';
    appendInt(line, topLevel());
    mgr.worldMap->at("nametb").text = line;
    mgr.worldMap->at("dtb").text = instance.empty() ? std::string() : "Dungeon: " + dname;
}

void Zone::ZoneClick(const PointerEvent&) { mgr.Travel(*this); }

}  // namespace tv
