/*
 * Turns a static table into the game's live zones and keeps their quest counts, achievements and
 * map buttons in step. InitZones makes one Zone per row, gives it its own creature records and
 * ties its map button to it; LoadZones then writes saved counts over the fresh zeros, and
 * SaveZones collects them again. CheckAch and SetQ judge a zone finished by the same comparison,
 * and SetQ also sets the marks on the buttons. A zone's index links table, save array and znum, so
 * the list has to be built before the other methods have anything to work on.
 */
#include "world/ZoneMgr.h"

#include <string>

#include "character/Char.h"
#include "character/StateMgr.h"
#include "platform/DebugLog.h"
#include "platform/Numbers.h"
#include "shell/Main.h"
#include "world/AchMgr.h"
#include "world/Zone.h"

namespace tv {
namespace {

struct Mob {
    const char* name;
    const char* drop;
};

// Filled by position, so a field added in the middle shifts the values behind it in the whole
// table, and neighbours of one type, such as minLvl and questNum, can be swapped without a compile
// error.
struct Row {
    // More than a label: it forms keys such as "Goldshire Quests Complete", which AddAch compares
    // letter for letter, and Zone::GetInstance tests it for "Deepholm" to choose levels and item
    // tier.
    const char* name;
    // With 11 and 4 the zone spans levels 11 to 20, and Zone::GetQuest puts its quests at 11,
    // 13.5, 16 and 18.5. With a questNum of 0 there are no quests and the zone counts as finished
    // from the start.
    int32_t minLvl, questNum;
    const char* faction;
    int32_t zx, zy;
    // Names a child of the world map. The numbers don't follow the row order: row 3, Darkshore,
    // has b4, and row 26, Ice Crown, has b31b. That is why the button is looked up by name and not
    // by index.
    const char* button;
    const char* background;
    // Zone::ZoneOver tests the boss list and not this text, so a dungeon name without bosses would
    // not show on the map.
    const char* dname;
    bool heroic, raid;
    // None of the three may be empty: Zone::GetMob draws an index from the list's size, and
    // Zone::GetQuest takes a remainder by it. Order counts too: with four quests and two creatures
    // per list, the quests use low[0], low[1], med[0] and high[1].
    std::vector<Mob> low, med, high;
    // In fight order, since Zone::GetInstance picks by inPos and rates the item by how near the
    // end that is. Westfall's third and last boss gets record level 11 + 16 + 4 = 31 and tier 2,
    // the two before it tier 1.
    std::vector<const char*> instance;
};

// The world, in save order: quest progress and the current zone are saved by these indexes.
const std::vector<Row>& table() {
    // Built on the first call and kept, so a rebuild of the zones reads the same rows. New zones
    // belong at the end: a row put in the middle would hand the saved counts behind it to the
    // wrong zones. Level order plays no part; The Barrens, at 11, follows Netherstorm, at 61.
    static const std::vector<Row> rows = {
    {"Goldshire", 1, 3, "Ally", 80, 70, "b0", "GoldshireAsset", "none", false, false,
     {{"Young Wolf", "Wolf Pelt"}, {"Defias Recruit", "Linen Cloth"}},
     {{"Wolf", "Wolf Pelt"}, {"Boar", "Boar Tusk"}},
     {{"Murloc", "Linen Cloth"}, {"Bear", "Linen Cloth"}},
     {}},
    {"Teldrassil", 1, 3, "Ally", 0, 15, "b1", "TeldrasilAsset", "none", false, false,
     {{"Young Nightsaber", "Leather Scraps"}, {"Boar", "Leather Scraps"}},
     {{"Grell", "Leather Scraps"}, {"Spider", "Spider Ichor"}},
     {{"Gnarlpine", "Gnarlpine Totem"}, {"Owl", "Light Feather"}},
     {}},
    {"Dun Morough", 1, 3, "Ally", 85, 60, "b2", "DunMoroughAsset", "none", false, false,
     {{"Young Wolf", "Wolf Pelt"}, {"Frost Troll", "Copper Ore"}},
     {{"Frost Wolf", "Copper Ore"}, {"Icethistle Boar", "Boar Tusk"}},
     {{"Ice Claw Bear", "Bear Pelt"}, {"Trogg", "Copper Ore"}},
     {}},
    {"Darkshore", 11, 4, "Ally", 5, 25, "b4", "DarkshoreAsset", "none", false, false,
     {{"Tide Crawler", "Crab Meat"}, {"Cursed Highborne", "Bitter Tears"}},
     {{"Forest Strider", "Light Leather"}, {"Rabid Thistle Bear", "Light Leather"}},
     {{"Darkshore Thresher", "Thresher Teeth"}, {"Twilight Cultist", "Light Leather"}},
     {}},
    {"Westfall", 11, 4, "Ally", 70, 80, "b5", "WestfallAsset", "Deadmines", false, false,
     {{"Defias Smuggler", "Wool Cloth"}, {"Harvest Watcher", "Wool Cloth"}},
     {{"Defias Trapper", "Red Defias Mask"}, {"Boar", "Boar Tusk"}},
     {{"Dust Devil", "Dust"}, {"Defias Highwayman", "Wool Cloth"}},
     {"Sneed", "Mr. Smite", "Edwin Van Cleef"}},
    {"Loch Modan", 11, 4, "Ally", 95, 50, "b6", "LochModanAsset", "none", false, false,
     {{"Dark Iron Ambusher", "Tin Ore"}, {"Tunnel Rat Kobold", "Kobold Candle"}},
     {{"Grizzled Black Bear", "Grizzled Pelt"}, {"Lock Crocolisk", "Crocolisk Tooth"}},
     {{"Wood Lurker", "Tin Ore"}, {"Dark Iron Sapper", "Tin Ore"}},
     {}},
    {"Duskwood", 21, 4, "", 90, 75, "b7", "DarkshireAsset", "none", false, false,
     {{"Venom Web Spider", "Spider Venom"}, {"Skeletal Warrior", "Skeleton Finger"}},
     {{"Skeletal Fiend", "Silk Cloth"}, {"Rotted One", "Nightcrawler"}},
     {{"Nightbane Worgen", "Silk Cloth"}, {"Plague Spreader", "Silk Cloth"}},
     {}},
    {"Wetlands", 21, 4, "", 80, 40, "b8", "WetlandsAsset", "none", false, false,
     {{"Bluegill Murloc", "Thick Shelled Clam"}, {"Mosshide Mongrel", "Iron Ore"}},
     {{"Highland Raptor", "Iron Ore"}, {"Lost Whelp", "Red Whelp Scale"}},
     {{"Dark Iron Tunneler", "Mining Pick"}, {"Dark Iron Demolitionist", "Iron Ore"}},
     {}},
    {"Ashenvale", 21, 4, "", 15, 50, "b9", "AshenvaleAsset", "Blackfathom Depths", false, false,
     {{"Black Fathom Oracle", "Shiny Scales"}, {"Dark Strand Enforcer", "Medium Leather"}},
     {{"Foulweald Ursa", "Totem"}, {"Shadowhorn Stag", "Medium Leather"}},
     {{"Blackheart Trickster", "Medium Leather"}, {"Forsaken Assassin", "Crippling Poison"}},
     {"Ghamoo-ra", "Gelihast", "Old Serra'kis", "Aku'mai"}},
    {"Thousand Needles", 31, 4, "", 15, 80, "b12", "ThousandNeedlesAsset", "none", false, false,
     {{"Salt Flats Scavenger", "Light Feather"}, {"Saltstone Basilisk", "Basilisk Eye"}},
     {{"Swirling Vortex", "Elemental Air"}, {"Death's Head Cultist", "Heavy Leather"}},
     {{"Razorfen Battle Guard", "Heavy Leather"}, {"Saltstone Gazer", "Heavy Leather"}},
     {}},
    {"Stranglethorn Vale", 31, 4, "", 80, 100, "b10", "StranglethornAsset", "none", false, false,
     {{"Kurzen Jungle Fighter", "Jungle Juice"}, {"Panther", "Bristely Whisker"}},
     {{"Lashtail Raptor", "Raptor Claw"}, {"Bloodscalp Beastmaster", "Mageweave Cloth"}},
     {{"Jungle Thunderer", "Mageweave Cloth"}, {"Kurzen Subchief", "Mageweave Cloth"}},
     {}},
    {"Arathi Highlands", 31, 4, "", 85, 30, "b11", "ArathiHighlandsAsset", "Scarlet Monastery", false, false,
     {{"Witherbark Witch Doctor", "Mithril Ore"}, {"Dark Iron Shadowcaster", "Mithril Ore"}},
     {{"Syndicate Thief", "Thief Emblem"}, {"Highland Thrasher", "Mithril Ore"}},
     {{"Burning Exile", "Elemental Fire"}, {"Cresting Exile", "Elemental Water"}},
     {"Houndmaster Loksey", "Arcanist Doan", "Herod", "Commander Mograine", "Inquisitor Whitemane"}},
    {"Blasted Lands", 41, 5, "", 100, 80, "b13", "BlastedLandsAsset", "none", false, false,
     {{"Starving Snickerfang", "Runecloth"}, {"Dreadmaul Ogre", "Runecloth"}},
     {{"Scorpok Stinger", "Scorpid Scales"}, {"Red Stone Basilisk", "Basilisk Claw"}},
     {{"Bone Picker", "Light Feather"}, {"Helboar", "Runecloth"}},
     {}},
    {"Hinterlands", 41, 5, "", 95, 20, "b14", "HinterlandsAsset", "none", false, false,
     {{"Whitherbark Scalper", "Truesilver Ore"}, {"Silver Mane Wolf", "Truesilver Ore"}},
     {{"Viscious Owlbeast", "Iron Feather"}, {"Green Sludge", "Lifeless Skull"}},
     {{"Vilebranch Soul Eater", "Flask of Big Mojo"}, {"Saltwater Snapjaw", "Truesilver Ore"}},
     {}},
    {"Tanaris", 41, 5, "", 25, 90, "b15", "TanarisAsset", "Zul'Farrak", false, false,
     {{"Wastewanderer Bandit", "Thick Leather"}, {"Roc", "Thick Leather"}},
     {{"Gusting Vortex", "Elemental Air"}, {"Treasure Hunting Pirate", "Volotile Rum"}},
     {{"Gnarled Thistleshrub", "Heart of the Wild"}, {"Centipaar Tunneler", "Thick Leather"}},
     {"Hydromancer Velratha", "Sandfury Executioner", "Shadowpriest Sezz'ziz", "Chief Ukorz Sandscalp", "Gahz'rilla"}},
    {"Un'Goro Crater", 51, 6, "", 5, 80, "b16", "UngoroAsset", "none", false, false,
     {{"Bloodpetal Thresher", "Silverleaf"}, {"Fledgeling Pterrodax", "Rugged Leather"}},
     {{"Un'Goro Thunderer", "Coarse Gorilla Hair"}, {"Diemetradon", "Rugged Leather"}},
     {{"Gorisihi Stinger", "Rugged Leather"}, {"Devilsaur", "Devilsaur Leather"}},
     {}},
    {"Burning Steppes", 51, 6, "", 95, 20, "b17", "BurningSteppesAsset", "none", false, false,
     {{"Firegut Ogre", "Arcanite Ore"}, {"Black Broodling", "Black Dragon Scale"}},
     {{"War Reaver", "Elemental Fire"}, {"Deathlash Scorpid", "Felcloth"}},
     {{"Blackrock Slayer", "Felcloth"}, {"Blackrock Battlemaster", "Blackrock Medallion"}},
     {}},
    {"Western Plaguelands", 51, 6, "", 25, 90, "b18", "WPLAsset", "Scholomance", false, false,
     {{"Slavering Ghoul", "Rotting Flesh"}, {"Scarlet Hunter", "Thorium Ore"}},
     {{"Scarlet Hound", "Thorium Ore"}, {"Plaguebat", "Thorium Ore"}},
     {{"Wandering Skeleton", "Lifeless Skull"}, {"Hungering Wraith", "Felcloth"}},
     {"Jandice Barov", "Ravenian", "Vectus", "Instructor Malicia", "Lorekeeper Polkelt", "Doctor Krastinov", "Ras Frostwhisper", "Darkmaster Gandling"}},
    {"Hellfire Peninsula", 61, 7, "", 100, 120, "b19", "HellfireAsset", "Hellfire Citadel", false, false,
     {{"Bonestripper Buzzard", "Light Feather"}, {"Bonechewer Raider", "Fel Iron Ore"}},
     {{"Flamewaker Imp", "Fel Iron Ore"}, {"Blistering Oozling", "Lifeless Skull"}},
     {{"Deranged Helboar", "Helboar Tusk"}, {"Illidari Taskmaster", "Fel Iron Ore"}, {"Ironspine Petrifier", "Fel Iron Ore"}},
     {"Omor the Unscarred", "Nazan", "The Maker", "Broggok", "Keli'dan the Breaker", "Warlock Nethekurse", "Warbringer O'mrogg", "Kargath Bladefist"}},
    {"Zangamarsh", 61, 7, "", 150, 120, "b20", "ZangamarshAsset", "Coilfang Resevoir", false, false,
     {{"Umbrafen Witchdoctor", "Knothide Leather"}, {"Spore Bat", "Glowing Spores"}},
     {{"Parched Hydra", "Knothide Leather"}, {"Marshfang Ripper", "Twitching Leg"}},
     {{"Darkcrest Sorceress", "Shiny Scales"}, {"Bogflare Needler", "Knothide Leather"}, {"Marsh Walker", "Strange Spores"}},
     {"Hungarfen", "The Black Stalker", "Mennu The Betrayer", "Quagmirran", "Hydromancer Thespia", "Warlord Kalithresh"}},
    {"Netherstorm", 61, 7, "", 200, 120, "b21", "NetherstormAsset", "none", false, false,
     {{"Felblade Doomguard", "Mark of Sargeras"}, {"Mana Wraith", "Mote of Mana"}},
     {{"Legion Fel Cannon", "Netherweave Cloth"}, {"Overseer Seylana", "Netherweave Cloth"}},
     {{"Overseer Athanel", "Sunfury Signet"}, {"Etherium Assasin", "Netherweave Cloth"}, {"Mutated Farahlon Lasher", "Hypnotic Flower"}},
     {}},
    {"The Barrens", 11, 8, "Horde", 15, 70, "b26", "BarrensAsset", "none", false, false,
     {{"Greater Plainstrider", "Strider Meat"}, {"Kolkar Stormer", "Light Leather"}},
     {{"Hecklefang Hyena", "Light Leather"}, {"Barrens Giraffe", "Tin Ore"}},
     {{"Bristleback Water Seeker", "Tin Ore"}, {"Ghostpaw Runner", "Light Leather"}},
     {}},
    {"Silverpine Forest", 11, 4, "Horde", 80, 40, "b28", "SilverpineAsset", "none", false, false,
     {{"Moonrage Whitescalp", "Large Fang"}, {"Worg", "Wool Cloth"}},
     {{"Giant Grizzled Bear", "Bear Pelt"}, {"Moss Stalker", "Spider Venom"}},
     {{"Dalaran Protector", "Wool Cloth"}, {"Raging Rothide", "Wool Cloth"}},
     {}},
    {"Durotar", 1, 3, "Horde", 20, 60, "b24", "DurotarAsset", "none", false, false,
     {{"Mottled Boar", "Boar Tusk"}, {"Scorpid Worker", "Copper Ore"}},
     {{"Felstalker", "Copper Ore"}, {"Makrura Shellhide", "Linen Cloth"}},
     {{"Kul Tiras Marine", "Copper Ore"}, {"Durotar Tiger", "Tiger Pelt"}},
     {}},
    {"Mulgore", 1, 3, "Horde", 5, 65, "b25", "MulgoreAsset", "none", false, false,
     {{"Battleboar", "Leather Scraps"}, {"Plainstrider", "Leather Scraps"}},
     {{"Felstalker", "Leather Scraps"}, {"Mountain Cougar", "Cougar Pelt"}},
     {{"Palemane Tanner", "Leather Scraps"}, {"Adult Plainstrider", "Leather Scraps"}},
     {}},
    {"Tirisfal Glades", 1, 3, "Horde", 75, 15, "b27", "TirisfalAsset", "none", false, false,
     {{"Mindless Zombie", "Rotting Flesh"}, {"Duskbat", "Linen Cloth"}},
     {{"Rattlecage Skeleton", "Lifeless Skull"}, {"Scarlet Convert", "Linen Cloth"}},
     {{"Rotting Dead", "Nightcrawler"}, {"Hungering Dead", "Linen Cloth"}},
     {}},
    {"Ice Crown", 71, 8, "", 70, 0, "b31b", "IceCrownAsset", "none", false, false,
     {{"Carrion Fleshripper", "Spider Mandible"}, {"Forgotten Depths High Priest", "Frostweave Cloth"}},
     {{"Cult Alchemist", "Unstable Mixture"}, {"Fallen Hero's Spirit", "Fur Clothing Scrap"}},
     {{"Chained Abomination", "Frostweave Cloth"}, {"Argent Skytalon", "Frostweave Cloth"}, {"Cultest Corruptor", "Foul Idol"}},
     {}},
    {"Dragonblight", 71, 8, "", 90, 10, "b29", "DragonblightAsset", "none", false, false,
     {{"Mammoth Calf", "Large Tusk"}, {"Frozen Elemental", "Saronite Ore"}},
     {{"Blighted Elk", "Saronite Ore"}, {"Arcane Wyrm", "Dragon Tooth"}},
     {{"Focus Wizard", "Saronite Ore"}, {"Anub'ar Underlord", "Writhing Insect Parts"}, {"Deathbringer Revenant", "Crystalized Earth"}},
     {}},
    {"Howling Fjord", 71, 8, "", 100, 20, "b30", "HowlingAsset", "Utgarde Keep", false, false,
     {{"Dragonflayer Vrykul", "Harpoon"}, {"Bull Lion Seal", "Borean Leather"}},
     {{"Gjalerbron Gargoyle", "Borean Leather"}, {"Deranged Explorer", "Borean Leather"}},
     {{"Darkclaw Bat", "Wild Claw"}, {"Dragonflayer Flamebinder", "Borean Leather"}, {"Crazed Northsea Slaver", "Fur Scrap"}},
     {"Prince Keleseth", "Dalronn the Controller", "Skarvald the Constructor", "Ingvar the Plunderer", "Svala Sorrowgrave", "Gortok Palehoof", "Skadi the Ruthless", "King Ymiron"}},
    {"Naxxramas (Raid)", 85, 0, "", 95, 15, "b31", "NaxxramasAsset", "none", false, true,
     {{"Naxxramas Acolyte", "Acolyte Robes"}, {"Crypt Reaver", "Insect Parts"}},
     {{"Plague Slime", "Lifeless Skull"}, {"Stoneskin Gargoyle", "Gargoyle Talon"}},
     {{"Shade of Naxxramas", "Shade Dust"}, {"Patchwork Golem", "Loose Stitches"}, {"Sewage Slime", "Green Mold"}},
     {}},
    {"Mount Hyjal", 81, 12, "", 20, 40, "b32", "HyjalAsset", "none", false, false,
     {{"Twilight Supplicant", "Twilight Manuscript"}, {"Core Hound", "Savage Leather"}},
     {{"Hyjal Eagle", "Light Feather"}, {"Twilight Follower", "Embersilk Cloth"}},
     {{"Scalding Rock Elemental", "Elementium Ore"}, {"Hyjal Stag", "Savage Leather"}},
     {}},
    {"Uldum", 81, 12, "", 5, 90, "b33", "UldumAsset", "Halls of Origination", false, false,
     {{"Saphire Scarab", "Scarab Wings"}, {"Crazed Digger", "Elementium Ore"}},
     {{"Rabid Hyena", "Savage Leather"}, {"Neferset Savage", "Embersilk Cloth"}},
     {{"Carrion Bird", "Broken Beak"}, {"Oasis Crocolisk", "Savage Leather"}},
     {"Temple Guardian Anhuur", "Earthrager Ptah", "Anraphet", "Isiset", "Ammunae", "Setesh", "Rajh"}},
    {"Deepholm", 81, 12, "", 50, 50, "b34", "DeepholmAsset", "Heroic Stonecore", true, false,
     {{"Deep Spider", "Deep Spider Silk"}, {"Crystalspire Stone Drake", "Elementium Ore"}},
     {{"Fungal Horror", "Spore Pod"}, {"Jaspertip Ravager", "Savage Leather"}},
     {{"Stone Trogg Fungalmancer", "Embersilk Cloth"}, {"Gyreworm", "Elementium Ore"}},
     {"Corborus", "Slab Hide", "Ozruk", "High Priestess Azil"}},
    {"Vashj'ir", 81, 12, "", 60, 60, "b35", "VashjirAsset", "none", false, false,
     {{"Twilight Devotee", "Embersilk Cloth"}, {"Snapjaw Grouper", "Fish Scales"}},
     {{"Azsh'ir Wavebreaker", "Naga Claw"}, {"Sand Ray", "Elementium Ore"}},
     {{"Sira'kess Sea Witch", "Embersilk Cloth"}, {"Seabrush Terapin", "Savage Leather"}},
     {}},
    {"Twilight Highlands", 81, 12, "", 90, 40, "b36", "TwilightAsset", "none", false, false,
     {{"Twilight Sentinel", "Book: New Moon"}, {"Blackscale Raider", "Embersilk Cloth"}},
     {{"Obsidian Whelp", "Elementium Ore"}, {"Twilight Stalker", "Book: Twilight"}},
     {{"Dragonmaw Black Drake", "Savage Leather"}, {"Twilight Abductor", "Book: Eclipse"}, {"Twilight Cryomagus", "Book: Breaking Dawn"}},
     {}},
    };
    return rows;
}

// Appends fresh records in table order. The Young Wolf of Goldshire and the one of Dun Morough
// become separate records, so a level that Zone::GetMob writes into one does not show up in the
// other zone.
void fill(std::vector<std::shared_ptr<MobInfo>>& list, const std::vector<Mob>& mobs) {
    for (const Mob& m : mobs) list.push_back(std::make_shared<MobInfo>(MobInfo{m.name, m.drop, 0}));
}

}  // namespace

ZoneMgr::ZoneMgr(Main& main) : mgr(main) {}

// The body runs before the members are destroyed, so unbind still finds the zones and their button
// pointers.
ZoneMgr::~ZoneMgr() { unbind(); }

// Reaches the buttons through the zones, not through the world map, so it has to run while the
// list is still filled. On an empty list it does nothing, which lets InitZones call it the first
// time too.
void ZoneMgr::unbind() {
    // The map's buttons outlive the zones whose handlers they call.
    for (auto& z : zones)
        if (z->myButton) {
            // These are the two types InitZones registers. Another handler added there needs its
            // own line here, or it would keep a pointer to a destroyed zone.
            z->myButton->off(PointerType::Over);
            z->myButton->off(PointerType::DoubleClick);
        }
}

// Starts the list over with zero progress, so saved counts have to be loaded after this call. It
// also destroys the former Zone objects; pointers to them from before the call no longer hold.
void ZoneMgr::InitZones() {
    unbind();
    zones.clear();
    const auto& rows = table();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        // The completed count comes first, then the number of quests. Both are int32_t, so swapped
        // arguments would compile. For Goldshire this means 0 of 3.
        auto z = std::make_unique<Zone>(0, row.questNum, row.name, mgr);
        fill(z->lowMobs, row.low);
        fill(z->medMobs, row.med);
        fill(z->highMobs, row.high);
        // Bosses have no creature level in the table; Zone::GetInstance works it out from the zone
        // and the boss's position when the fight is set up.
        for (const char* boss : row.instance) z->instance.push_back(std::make_shared<MobInfo>(MobInfo{boss, "", 0}));
        z->minLvl = row.minLvl;
        z->bgImage = mgr.platform.make(row.background);
        z->zx = row.zx;
        z->zy = row.zy;
        z->heroic = row.heroic;
        z->raid = row.raid;
        // Null without a world map or without a child of that name. The zone is kept even so,
        // because dropping it would shift the indexes of those behind it.
        z->myButton = mgr.worldMap ? mgr.worldMap->child(row.button) : nullptr;
        if (z->myButton) {
            // The handlers hold a plain pointer. Moving the unique_ptr into the vector, or the
            // vector growing, leaves the Zone itself in place, so the pointer holds until the zone
            // is destroyed, and unbind has run by then.
            Zone* zp = z.get();
            z->myButton->on(PointerType::Over, [zp](const PointerEvent& e) { zp->ZoneOver(e); });
            z->myButton->on(PointerType::DoubleClick, [zp](const PointerEvent& e) { zp->ZoneClick(e); });
        } else {
            debugLog(std::string("world map: no button ") + row.button + " for " + row.name);
        }
        z->znum = static_cast<int32_t>(i);
        z->dname = row.dname;
        z->faction = row.faction;
        zones.push_back(std::move(z));
    }
    for (auto& z : zones)
        if (z->myButton) z->myButton->doubleClickEnabled = true;
}

// Touches nothing but questsComplete, yet writes it for every zone, so a missing or short array
// also wipes old progress: with 3 saved values, zones 3 to 34 get 0. Elements beyond the last zone
// are ignored.
void ZoneMgr::LoadZones(const Value& saved) {
    // The saved array is outside input: a missing or non-numeric element reads 0, a fraction is dropped and a
    // negative count (which would index a creature list out of range) reads 0.
    std::shared_ptr<Array> a = saved.array();
    for (std::size_t i = 0; i < zones.size(); ++i) {
        int32_t done = 0;
        double v;
        // The order of the tests matters: the array has to exist, then reach index i, and v is
        // read only once number has filled it.
        if (a && i < a->size() && (*a)[i].number(v)) done = toInt(v);
        // A count above questNum is kept. Such a zone simply counts as finished, since GetQuest,
        // CheckAch and SetQ compare with >=.
        zones[i]->questsComplete = done < 0 ? 0 : done;
    }
}

// Element i is the count of zone i, the layout LoadZones reads. Before InitZones the result is an
// empty array.
std::shared_ptr<Array> ZoneMgr::SaveZones() const {
    Array a(zones.size());
    for (std::size_t i = 0; i < zones.size(); ++i) a[i] = Value(zones[i]->questsComplete);
    return makeArray(std::move(a));
}

// Can run repeatedly, since AddAch gives nothing for a key already earned. The raid zone stands at
// 0 of 0, so its key goes out on each run; it matches no achievement, but the call still lets
// AddAch test for the final one.
void ZoneMgr::CheckAch() {
    for (const auto& z : zones)
        if (z->questsComplete >= z->questNum) mgr.amgr->AddAch(z->zname + " Quests Complete");
}

// For an Ally character, Goldshire at 2 of 3 shows its q mark and at 3 loses it. Durotar's stays
// hidden whatever its count, and Duskwood's, with neither faction, follows the count alone.
// Without a character, faction hides nothing.
void ZoneMgr::SetQ() {
    Char* c = mgr.player.get();
    // Null without a character or without its state manager; it then equals no zone, and no loc
    // mark is shown.
    const Zone* current = c && c->stmgr ? c->stmgr->zone : nullptr;
    for (const auto& z : zones) {
        const bool done = z->questsComplete >= z->questNum;
        // Comes before the button test, so a zone without a button on the map still earns its
        // achievement.
        if (done) mgr.amgr->AddAch(z->zname + " Quests Complete");
        if (!z->myButton) continue;
        bool quests = !done;
        if (c && ((c->ally && z->faction == "Horde") || (!c->ally && z->faction == "Ally"))) quests = false;
        z->myButton->at("q").visible = quests;
        z->myButton->at("loc").visible = z.get() == current;
    }
}

}  // namespace tv
