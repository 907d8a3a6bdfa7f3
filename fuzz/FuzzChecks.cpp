#include "FuzzChecks.h"

#include <cmath>

#include "character/Char.h"
#include "character/Duel.h"
#include "platform/DebugLog.h"
#include "platform/Headless.h"
#include "platform/Numbers.h"
#include "platform/SqliteStore.h"
#include "platform/SymbolLibrary.h"
#include "shell/Main.h"

namespace tv::fuzz {
namespace {

// A started game on the headless platform, at the slot screen's point: no character in play yet.
void start(std::unique_ptr<HeadlessPlatform>& p, std::unique_ptr<Main>& game) {
    // The platform comes first, because the game is built on a reference to it.
    p = std::make_unique<HeadlessPlatform>();
    game = std::make_unique<Main>(*p);
    p->finishLoading();
}

// The main screen's picture holder and overlay, which a character is made onto.
void makeMainScreen(HeadlessPlatform& p, Main& game) {
    game.mainScreenbg = p.make("GoldshireAsset");
    game.mainScreen->addChild(game.mainScreenbg);
    game.overlay = p.make("OverlayAsset");
    game.overlay->name = "overlay";
    game.mainScreen->addChild(game.overlay);
}

std::size_t objectsIn(const DisplayObject& o) {
    // Counts the object itself too, so a root with two leaf children gives 3.
    std::size_t n = 1;
    for (const auto& k : o.children()) n += objectsIn(*k);
    return n;
}

}  // namespace

StoreRecordCheck::StoreRecordCheck() {
    start(p_, game_);
    game_->slot = 1;
}

StoreRecordCheck::~StoreRecordCheck() = default;

std::string StoreRecordCheck::operator()(std::string_view bytes) {
    std::string blob(bytes);
    const bool sealed = blob.size() >= 4 && [&] {
        uint32_t crc = 0;
        for (int i = 0; i < 4; ++i) crc |= static_cast<uint32_t>(static_cast<unsigned char>(blob[blob.size() - 4 + i])) << (8 * i);
        return crc == storeBlobCrc(std::string_view(blob).substr(0, blob.size() - 4));
    }();
    if (!sealed) sealStoreBlob(blob);
    Record data;
    std::string why;
    if (!decodeStoreBlob(blob, data, why)) {
        if (!data.entries().empty()) return "a refused blob left data behind (" + why + ")";
        return "";
    }
    if (encodeStoreBlob(data) != blob) return "the blob decodes but re-encodes to other bytes";

    // The slot's load, as the game runs it once the slot's record is read.
    const Value stored = data.get("char");
    const Record& rec = stored.isRecord() ? *stored.record() : data;
    Main& game = *game_;
    std::string fault;
    p_->log.clear();
    const int flushes = p_->store.flushCount;
    if (!game.LoadRecord(rec)) {
        // A failed load logs what failed, then "LOAD ERROR".
        const auto& log = p_->log;
        fault = "the load failed: " + (log.size() >= 2 ? log[log.size() - 2] : std::string("(not logged)"));
    } else if (p_->store.flushCount == flushes) {
        fault = "the save after the load wrote nothing";
    }
    game.abandonStart();
    p_->requests.urls.clear();
    p_->log.clear();
    return fault;
}

DuelIdCheck::DuelIdCheck() {
    start(p_, game_);
    makeMainScreen(*p_, *game_);
    game_->player = std::make_shared<Char>(Player, "Human", "Warrior", "Female", *game_, false);
}

DuelIdCheck::~DuelIdCheck() = default;

std::string DuelIdCheck::operator()(std::string_view bytes) {
    const std::string id(bytes);
    Duel d(*game_);
    d.CreateFromDuelID(id);
    p_->log.clear();
    std::optional<Duel::Fields> f = Duel::Parse(id);
    if (f && f->name == Player && (d.valid || d.error != Duel::Self)) return "the player's own name was not refused";
    if (!d.valid) {
        if (d.error != Duel::Invalid && d.error != Duel::Self) return "refused without its message";
        return "";
    }
    if (!f) return "accepted, but does not parse";
    // The ID holds damage in thousandths: 12500 stands for 12.5, and the opponent's whole-number
    // baseDmg is then 12.
    if (d.mname != f->name || d.level != f->level || d.hp != f->hp || d.hpMax != f->hp ||
        d.baseDmg != toInt(static_cast<double>(f->damage) / 1000) || !d.duel)
        return "the opponent does not hold what the ID says";
    const std::string again = Duel::MakeID(f->level, static_cast<double>(f->damage) / 1000, f->hp, f->name);
    if (again != id) return "accepted, but the writer makes \"" + again + "\" of its fields";
    return "";
}

SymbolLibraryCheck::SymbolLibraryCheck() {
    setDebugLogSink([](const std::string&) {});
}

// Takes the silent sink away again, as it is shared by the whole process.
SymbolLibraryCheck::~SymbolLibraryCheck() { setDebugLogSink(nullptr); }

std::string SymbolLibraryCheck::operator()(std::string_view bytes) {
    SymbolLibrary lib;
    lib.loadText(std::string(bytes), "fuzz input");
    for (const std::string& name : lib.names()) {
        DisplayPtr o = lib.make(name);
        if (o->symbol != name) return "symbol " + name + " made as " + o->symbol;
        if (objectsIn(*o) > SymbolLibrary::MaxObjects) return "symbol " + name + " made beyond the cap";
    }
    return "";
}

}  // namespace tv::fuzz
