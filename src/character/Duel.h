#pragma once
// A duel opponent made from another player's duel ID, and the duel ID's format itself.
//
// A duel ID is one line of text:
//   <check>v<level + LevelOffset>r<round(dps x 1000)>d<hpMax - HpOffset>h<shifted name>
// The check value is the CRC-32 of every field (level, damage field, hit points and the name), written in
// decimal, so that a changed digit or letter anywhere is caught. Each character of the name is moved forward
// by an amount that depends on its position, within the printable characters (controls, surrogates and the
// line and paragraph separators are never produced, so the ID stays on one line and is valid UTF-8). A name
// holding anything else is written with escapes and 2^32 is added to its check value, which marks that form;
// either way the name comes back byte for byte. The reader is strict: only text exactly as the writer makes
// it is accepted.
#include <cstdint>
#include <optional>
#include <string>

#include "character/Enemy.h"

namespace tv {

class Main;

// The opponent takes the character's enemy slot 0 for the duel, so it is held as an enemy there; it has no
// drop, no stuns and no damage over time, and it attacks the character directly.
class Duel : public Enemy {
public:
    static constexpr int32_t LevelOffset = 41;
    static constexpr int32_t HpOffset = 617;
    static constexpr const char* Invalid = "Invalid Duel ID!";
    static constexpr const char* Self = "You cannot duel yourself!";

    explicit Duel(Main& main);

    bool valid = false;
    bool fair = false;
    std::optional<std::string> error;

    // The opponent's bar at (60, 150) on the main screen.
    void AddHPBar();
    // Attacks the character every 40 ticks while alive; once beaten, its bar slides away and then its slot is
    // freed.
    void Update() override;
    // A fair duel lost by the opponent rewards the character.
    void Die() override;

    // Reads a duel ID into this opponent: `valid` on with its name, level, hit points and damage, or `valid`
    // off with the reason in `error`.
    void CreateFromDuelID(const std::string& id);

    // The duel ID of a fighter with these values (the writer behind Char::CreateDuelID). A non-finite or
    // negative damage estimate writes 0.
    static std::string MakeID(int32_t level, double dps, int32_t hpMax, const std::string& name);

    // What a duel ID holds, when it is exactly what MakeID writes (the check value not yet compared).
    struct Fields {
        uint64_t check = 0;
        int32_t level = 0;
        int64_t damage = 0;  // dps x 1000
        int32_t hp = 0;
        std::string name;
    };
    static std::optional<Fields> Parse(const std::string& id);
    static uint64_t CheckValue(int32_t level, int64_t damage, int32_t hp, const std::string& name);
};

}  // namespace tv
