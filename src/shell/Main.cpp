#include "shell/Main.h"

#include <cmath>
#include <stdexcept>

#include "character/Char.h"
#include "character/StateMgr.h"
#include "platform/DebugLog.h"
#include "shell/SoundMgr.h"
#include "world/AchMgr.h"
#include "world/ZoneMgr.h"

namespace tv {

Main::Main(Platform& p) : platform(p) {
    self = std::make_shared<DisplayObject>();
    self->name = "main";
    platform.stage().root().addChild(self);
    platform.onProgress = [this](double loaded, double total) { showProgress(loaded, total); };
    platform.onLoaded = [this] { initApplication(); };
}

Main::~Main() {
    Stage& st = platform.stage();
    st.onFrame = nullptr;
    st.onActivate = st.onDeactivate = nullptr;
    st.onKeyDown = st.onKeyUp = nullptr;
    platform.onProgress = nullptr;
    platform.onLoaded = nullptr;
}

void Main::showProgress(double loaded, double total) {
    // A total of 0 (nothing to load) draws an empty bar rather than dividing by zero.
    double w = total > 0 ? std::round(loaded / total * 100) : 0;
    if (!(w >= 0)) w = 0;
    if (w > 100) w = 100;
    self->graphics.clear();
    self->graphics.push_back(DrawnRect{100, 100, w, 10, 0x000000, 0x000000, 1});
}

void Main::initApplication() { Construct(); }

DisplayPtr Main::addScreen(const std::string& field, const std::string& symbol, bool hidden) {
    DisplayPtr s = platform.make(symbol);
    s->name = field;
    platform.stage().root().addChild(s);
    if (hidden) hide(*s);
    return s;
}

void Main::Construct() {
    masterVer = 7;
    try {
        startPortal();
    } catch (const std::exception& e) {
        debugLog(std::string("Portal client: loading could not start: ") + e.what());
    } catch (...) {
        debugLog("Portal client: loading could not start");
    }
    fileStream = &platform.files();
    loading = false;

    names = platform.stores().open("names");
    if (const Value* a = names->data().find("ascs"); a && a->isArray()) {
        ascs = a->array();
        asc = 0;
        for (const auto& e : *ascs) {
            double v;
            if (e.number(v) && v == 1) ++asc;
        }
    }
    for (auto& s : charStores) s = nullptr;

    zmgr = std::make_unique<ZoneMgr>(*this);
    amgr = std::make_unique<AchMgr>(*this);
    smgr = std::make_unique<SoundMgr>(*this);

    introScreen = addScreen("introScreen", "IntroScreenAsset", false);
    titleScreen = addScreen("titleScreen", "TitleScreenAsset", true);
    characterScreen = addScreen("characterScreen", "CharacterScreenAsset", true);
    loadScreen = addScreen("loadScreen", "LoadScreenAsset", true);
    mainScreen = addScreen("mainScreen", "MainScreenAsset", true);
    worldMap = addScreen("worldMap", "WorldMapAsset", true);
    raidInfoPanel = addScreen("raidInfoPanel", "RaidInfoPanelAsset", true);
    achScreen = addScreen("achScreen", "AchScreenAsset", true);
    helpPanel = addScreen("helpPanel", "HelpPanelAsset", true);
    confirmScreen = addScreen("confirmScreen", "ConfirmScreenAsset", true);
    restoreScreen = addScreen("restoreScreen", "RestoreScreenAsset", true);

    platform.stage().onFrame = [this] { Update(); };

    araces = {"Dwarf", "Human", "Gnome", "Night Elf", "Draenei", "Worgen"};
    hraces = {"Troll", "Orc", "Tauren", "Undead", "Blood Elf", "Goblin"};
    classes = {"Rogue", "Warrior", "Mage", "Priest", "Druid", "Paladin", "Hunter", "Warlock", "Shaman", "Death Knight"};
    genders = {"Male", "Female"};
    classdesc = {
        "The Rogue is an cunning fighter that employs agile attacks to out manuever his enemies.\n\nSingle Target Damage 5.0\nMulti-Target Damage 0.0\nLongevity 3.0",
        "The Warrior is a brute force fighter that employs overpowering strength to crush his enemies.\n\nSingle Target Damage 3.0\nMulti-target Damage 3.0\nLongevity 4.0",
        "The Mage is a purely magical fighter that employs his vast knowledge of magic to destroy his enemies.\n\nSingle Target Damage 4.0\nMulti-target Damage 5.0\nLongevity 2.0",
        "The Priest is a holy fighter that employs light energies to preserve himself and dark to consume his enemies.\n\nSingle Target Damage 2.5\nMulti-target Damage 2.0\nLongevity 5.0",
        "The Druid is a versatile fighter that shapeshifts into different forms to find his enemies weakness.\n\nSingle Target Damage 3.0\nMulti-target Damage 1.5\nLongevity 4.5",
        "The Paladin is a holy warrior that increases his power with holy enchantments and auras.\n\nSingle Target Damage 2.0\nMulti-target Damage 3.0\nLongevity 5.0",
        "The Hunter is a survivalist with keen senses that uses a bow, arrows and animal companions to fight.\n\nSingle Target Damage 4.0\nMulti-target Damage 3.0\nLongevity 3.0",
        "The Warlock is a dark wizard that uses summoned minions, destructive forces and draining spells to fight.\n\nSingle Target Damage 3.0\nMulti-target Damage 5.0\nLongevity 4.0",
        "The Shaman is an elemental warrior that fights with enchanted weapons, totems and elemental magic.\n\nSingle Target Damage 3.5\nMulti-target Damage 2.5\nLongevity 4.0",
        "The Death Knight is an unholy warrior and master death that cripples his enemies with frost and disease.\n\nSingle Target Damage 3.0\nMulti-target Damage 4.5\nLongevity 4.0",
    };
    ally = true;
    races = &araces;
    racePos = classPos = genderPos = 0;
    showChoice();
    characterScreen->at("factb").text = "Alliance";

    auto wire = [](DisplayObject& o, std::function<void()> fn) {
        o.on(PointerType::Release, [fn](const PointerEvent&) { fn(); });
    };
    wire(titleScreen->at("beginb"), [this] { Begin(); });
    DisplayObject& cs = *characterScreen;
    wire(cs.at("rfac"), [this] { RightFaction(); });
    wire(cs.at("lfac"), [this] { LeftFaction(); });
    wire(cs.at("rrace"), [this] { Rightrace(); });
    wire(cs.at("lrace"), [this] { Leftrace(); });
    wire(cs.at("rclass"), [this] { RightClass(); });
    wire(cs.at("lclass"), [this] { LeftClass(); });
    wire(cs.at("rgender"), [this] { RightGender(); });
    wire(cs.at("lgender"), [this] { LeftGender(); });
}

void Main::Update() {
    Stage& st = platform.stage();
    auto focusHome = [&] {
        if (characterScreen && characterScreen->x > 999) st.setFocus(nullptr);
    };
    focusHome();
    ++frames;

    switch (frames) {
        case 1: smgr->Init(); break;
        case 10:
        case 26:
        case 42:
        case 58: smgr->Yselt(); break;
        case 64: smgr->Game(); break;
        case 120:
            smgr->Intro();
            show(*titleScreen);
            break;
        default: break;
    }

    if (player) {
        double now = platform.clock().nowMs();
        missed = missed + (now - lastWake);
        // A real floor: a clock set back gives a negative count and leaves 0 <= missed < 50.
        double n = std::floor(missed / 50);
        int64_t runs = n > static_cast<double>(MaxCatchUp) ? MaxCatchUp : (n > 0 ? static_cast<int64_t>(n) : 0);
        // Hold the character for the burst: nothing inside a tick may drop it mid-call.
        std::shared_ptr<Char> p = player;
        for (int64_t i = 0; i < runs; ++i) p->Update();
        missed = missed - 50 * n;
        lastWake = now;
    }

    focusHome();
}

void Main::Init() {
    lastWake = platform.clock().nowMs();
    Stage& st = platform.stage();
    st.onActivate = [this] { onActivate(); };
    st.onDeactivate = [this] { onDeactivate(); };
    st.onKeyUp = [this](const KeyEvent& e) { KeyUp(e); };
    st.onKeyDown = [this](const KeyEvent& e) { KeyDown(e); };
}

void Main::onActivate() {}

void Main::onDeactivate() { smgr->mute = true; }

void Main::KeyDown(const KeyEvent& e) {
    if (e.keyCode == Key::Control) ctrlDown = true;
    if (e.keyCode == Key::Back) platform.exit();
}

void Main::KeyUp(const KeyEvent& e) {
    if (e.keyCode == Key::Control) ctrlDown = false;
}

void Main::Begin() {
    hide(*titleScreen);
    show(*loadScreen);
    for (int n = 1; n <= 10; ++n) loadScreen->at("c" + std::to_string(n) + "tb").text = "<New>";
    Record& d = names->data();
    Value nm[11];
    for (int n = 1; n <= 10; ++n) nm[n] = d.get("name" + std::to_string(n));
    double ver = 0;
    bool hasVer = d.get("ver").number(ver);
    if (!hasVer || ver != masterVer) {
        for (int n = 1; n <= 10; ++n) {
            nm[n] = Value();
            d.set("name" + std::to_string(n), Value());
        }
    }
    for (int n = 1; n <= 10; ++n) {
        if (nm[n].isNone()) continue;
        d.set("name" + std::to_string(n), nm[n]);
        if (const std::string* t = nm[n].asText()) loadScreen->at("c" + std::to_string(n) + "tb").text = *t;
    }
}

void Main::Save(bool level, bool manual) {
    (void)manual;
    if (loading && !level) return;
    loading = true;
    // The save record is built from the character and its managers; until they stand there is nothing to write.
    loading = false;
}

void Main::SaveAchComplete() {
    if (!names) names = platform.stores().open("names");
    if (ascs) {
        if (ascs->size() == 8) ascs->insert(ascs->end(), 3, Value(int32_t{0}));
        if (slot >= 0) {
            if (ascs->size() <= static_cast<std::size_t>(slot)) ascs->resize(static_cast<std::size_t>(slot) + 1, Value(int32_t{0}));
            (*ascs)[static_cast<std::size_t>(slot)] = Value(int32_t{1});
        }
    } else {
        ascs = makeArray(Array(11, Value(int32_t{0})));
        if (slot >= 0 && slot <= 10) (*ascs)[static_cast<std::size_t>(slot)] = Value(int32_t{1});
    }
    asc = 0;
    for (std::size_t i = 0; i < ascs->size() && i <= 10; ++i) {
        double v;
        if ((*ascs)[i].number(v) && v == 1) ++asc;
    }
    names->data().set("ascs", Value(ascs));
    names->flush();
    names->close();
    names = nullptr;
}

void Main::Shout() {
    std::string path;
    try {
        path = SaveImage(*achScreen);
    } catch (const std::exception& e) {
        debugLog(std::string("The picture was not shared: ") + e.what());
        return;
    }
    platform.device().share(path, "Brag!");
}

std::string Main::SaveImage(DisplayObject& screen) {
    std::vector<unsigned char> bytes = platform.pictures().jpeg(screen);
    if (bytes.empty()) throw std::runtime_error("the picture of " + screen.name + " could not be made");
    std::string docs = platform.pictures().documentsFolder();
    if (docs.empty()) throw std::runtime_error("there is no documents folder");
    std::string path = docs + "/Android/data/" + PackageId + "/ach.jpg";
    if (!fileStream || !fileStream->write(path, bytes)) throw std::runtime_error("cannot write " + path);
    debugLog(path);
    return path;
}

void Main::Invite() {
    // The panel closes whether or not the message goes out; what becomes of it is the device's affair.
    try {
        platform.device().sendSms(std::string("Join me playing Tolvaren: ") + StorePage);
    } catch (const std::exception& e) {
        debugLog(std::string("Invitation SMS failed: ") + e.what());
    }
    InviteDone();
}

void Main::InviteDone() {
    if (invitePanel) hide(*invitePanel);
}

void Main::startPortal() {
    std::string address;
    auto given = platform.parameters.find("pendralux_api_path");
    if (given != platform.parameters.end() && !given->second.empty()) address = given->second;
    else address = PortalDefault;
    if (address.empty()) {
        debugLog("Portal client: no address given and none set by default; not loaded");
        return;
    }
    PortalLoader& loader = platform.portal();
    loader.allowDomain(hostOf(address));
    std::weak_ptr<bool> alive = alive_;
    loader.load(address, [this, alive](const PortalLoad& e) {
        if (alive.lock()) loadComplete(e);
    });
    // Where the loaded module would show: the application object's own display, beneath every screen.
    auto holder = std::make_shared<DisplayObject>();
    holder->name = "pendraluxLoader";
    self->addChild(holder);
}

void Main::loadComplete(const PortalLoad& e) {
    if (!e.authenticated || !e.content) {
        debugLog("Portal client: the server was not authenticated; the module is not run");
        return;
    }
    pendralux = e.content;
    // Nothing of the connection is read back, and a portal that fails must not take the game with it.
    try {
        pendralux->services().connect();
    } catch (const std::exception& x) {
        debugLog(std::string("Portal client: connect failed: ") + x.what());
    } catch (...) {
        debugLog("Portal client: connect failed");
    }
}

void Main::showChoice() {
    DisplayObject& cs = *characterScreen;
    cs.at("racetb").text = (*races)[racePos];
    cs.at("classtb").text = classes[classPos];
    cs.at("classdesctb").text = classdesc[classPos];
    cs.at("gendertb").text = genders[genderPos];
}

void Main::flipFaction() {
    ally = !ally;
    characterScreen->at("factb").text = ally ? "Alliance" : "Horde";
    races = ally ? &araces : &hraces;
    showChoice();
}

namespace {
int32_t step(int32_t pos, int32_t by, std::size_t size) {
    int32_t n = static_cast<int32_t>(size);
    pos += by;
    if (pos >= n) pos = 0;
    if (pos < 0) pos = n - 1;
    return pos;
}
}  // namespace

void Main::RightFaction() { flipFaction(); }
void Main::LeftFaction() { flipFaction(); }
void Main::Rightrace() {
    racePos = step(racePos, 1, races->size());
    showChoice();
}
void Main::Leftrace() {
    racePos = step(racePos, -1, races->size());
    showChoice();
}
void Main::RightClass() {
    classPos = step(classPos, 1, classes.size());
    showChoice();
}
void Main::LeftClass() {
    classPos = step(classPos, -1, classes.size());
    showChoice();
}
void Main::RightGender() {
    genderPos = step(genderPos, 1, genders.size());
    showChoice();
}
void Main::LeftGender() {
    genderPos = step(genderPos, -1, genders.size());
    showChoice();
}

void Main::Travel(Zone& zone) {
    if (!worldMap || worldMap->obj("travelBar")) return;
    worldMap->props["newZone"] = &zone;
    if (player && player->stmgr) player->stmgr->Travel();
}

DisplayObject& Main::screen(const std::string& field) {
    if (field == "titleScreen") return *titleScreen;
    if (field == "characterScreen") return *characterScreen;
    if (field == "loadScreen") return *loadScreen;
    if (field == "confirmScreen") return *confirmScreen;
    if (field == "restoreScreen") return *restoreScreen;
    auto o = platform.stage().root().child(field);
    if (!o) throw std::runtime_error("no screen " + field);
    return *o;
}

}  // namespace tv
