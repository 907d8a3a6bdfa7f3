#pragma once
// What the fuzz targets hold true of every input, shared with the test that replays the seeds and past
// findings in every build. Each check returns what went wrong, or an empty text when the input held; a
// crash, a sanitizer report or an exception escaping is a finding as well.
//
//   tv::fuzz::StoreRecordCheck check;            // made once: it keeps a headless game for all inputs
//   std::string fault = check(bytes);
#include <memory>
#include <string>
#include <string_view>

namespace tv {
class HeadlessPlatform;
class Main;
}  // namespace tv

namespace tv::fuzz {

// Bytes as a stored record: a blob that decodes re-encodes to the same bytes, and its character record (the
// slot store's "char", else the record itself) goes through the game's own load of a slot record
// (`Main::LoadRecord`: `Load` included, and the save that ends it). Bytes whose last four are not their
// checksum are sealed first, so that mutations reach the decoder instead of stopping at the checksum.
class StoreRecordCheck {
public:
    StoreRecordCheck();
    ~StoreRecordCheck();
    std::string operator()(std::string_view bytes);

private:
    std::unique_ptr<HeadlessPlatform> p_;
    std::unique_ptr<Main> game_;
};

// Bytes as a typed duel ID: a refused ID carries its message; an accepted one is exactly what the writer
// makes of the level, damage, hit points and name read, and the opponent holds those. The player in play is
// named `Player`, so that an ID of that name must be refused as the player's own.
class DuelIdCheck {
public:
    static constexpr const char* Player = "Vera";
    DuelIdCheck();
    ~DuelIdCheck();
    std::string operator()(std::string_view bytes);

private:
    std::unique_ptr<HeadlessPlatform> p_;
    std::unique_ptr<Main> game_;
};

// Bytes as a symbol library file: read, then every symbol it holds made, none beyond the library's caps.
class SymbolLibraryCheck {
public:
    SymbolLibraryCheck();
    ~SymbolLibraryCheck();
    std::string operator()(std::string_view bytes);
};

}  // namespace tv::fuzz
