#include "character/Duel.h"

#include <cmath>
#include <vector>

#include "character/Bar.h"
#include "character/Char.h"
#include "platform/Numbers.h"
#include "shell/Main.h"
#include "shell/SoundMgr.h"

namespace tv {
namespace {

// The characters a shifted name may hold, as consecutive ranges of code points. Shifting moves a character
// along this sequence, so it never lands on a control character, a surrogate or a line break.
struct Range {
    uint32_t first, last;
};
constexpr Range Alphabet[] = {{0x20, 0x7E}, {0xA0, 0x2027}, {0x202A, 0xD7FF}, {0xE000, 0x10FFFF}};

constexpr uint32_t alphabetSize() {
    uint32_t n = 0;
    for (const Range& r : Alphabet) n += r.last - r.first + 1;
    return n;
}
constexpr uint32_t AlphabetSize = alphabetSize();
constexpr uint32_t Replacement = 0xFFFD;

// Position of a code point in the sequence, or none when it is not part of it.
std::optional<uint32_t> indexOf(uint32_t cp) {
    uint32_t base = 0;
    for (const Range& r : Alphabet) {
        if (cp >= r.first && cp <= r.last) return base + (cp - r.first);
        base += r.last - r.first + 1;
    }
    return std::nullopt;
}

uint32_t codeAt(uint32_t index) {
    for (const Range& r : Alphabet) {
        uint32_t n = r.last - r.first + 1;
        if (index < n) return r.first + index;
        index -= n;
    }
    return Replacement;
}

// How far the character at position i of the name moves: 30 to 42 places. Every printable ASCII character
// then lands beyond "=", so that only characters from the very end of the code space come out as the "%" or
// "=" that the leaderboard report cannot carry.
uint32_t shiftAt(std::size_t i) { return 30 + static_cast<uint32_t>((i * 7 + 3) % 13); }

void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Strict UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF. False at the first bad byte.
bool decodeUtf8(const std::string& s, std::vector<uint32_t>& out) {
    out.clear();
    for (std::size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        uint32_t cp;
        std::size_t len;
        if (b < 0x80) {
            cp = b;
            len = 1;
        } else if ((b >> 5) == 0x6) {
            cp = b & 0x1F;
            len = 2;
        } else if ((b >> 4) == 0xE) {
            cp = b & 0x0F;
            len = 3;
        } else if ((b >> 3) == 0x1E) {
            cp = b & 0x07;
            len = 4;
        } else {
            return false;
        }
        if (i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k) {
            auto c = static_cast<unsigned char>(s[i + k]);
            if ((c >> 6) != 0x2) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        static const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        out.push_back(cp);
        i += len;
    }
    return true;
}

// The name as the duel ID carries it: every character outside the shifting sequence (and any byte that is
// not UTF-8) becomes U+FFFD.
std::vector<uint32_t> normalised(const std::string& name) {
    std::vector<uint32_t> cps;
    for (std::size_t i = 0; i < name.size();) {
        auto b = static_cast<unsigned char>(name[i]);
        std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
        std::vector<uint32_t> got;
        if (i + len <= name.size() && decodeUtf8(name.substr(i, len), got) && got.size() == 1 && indexOf(got[0])) {
            cps.push_back(got[0]);
            i += len;
        } else {
            cps.push_back(Replacement);
            i += 1;
            while (i < name.size() && (static_cast<unsigned char>(name[i]) >> 6) == 0x2) ++i;
        }
    }
    return cps;
}

uint32_t crc32(const std::string& bytes) {
    uint32_t c = 0xFFFFFFFFu;
    for (char ch : bytes) {
        c ^= static_cast<unsigned char>(ch);
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
}

// A whole number in the writer's form: digits only, no leading zero (except "0" itself), at most
// `maxDigits` digits; an optional minus sign when `sign` allows it, never on 0.
bool readWhole(const std::string& t, bool sign, std::size_t maxDigits, int64_t& out) {
    std::size_t i = 0;
    bool neg = false;
    if (sign && !t.empty() && t[0] == '-') {
        neg = true;
        i = 1;
    }
    std::size_t digits = t.size() - i;
    if (digits == 0 || digits > maxDigits) return false;
    if (t[i] == '0' && digits > 1) return false;
    int64_t v = 0;
    for (std::size_t k = i; k < t.size(); ++k) {
        if (t[k] < '0' || t[k] > '9') return false;
        v = v * 10 + (t[k] - '0');
    }
    if (neg && v == 0) return false;
    out = neg ? -v : v;
    return true;
}

constexpr int64_t MaxDamageField = 999'999'999'999'999;  // 15 digits

}  // namespace

Duel::Duel(Main& main) : Enemy(main) {}

void Duel::AddHPBar() {
    if (hpBar && hpBar->parent()) hpBar->parent()->removeChild(hpBar.get());
    hpBar = Bar::Make(mgr.platform, "BarAsset", "EnemyHPBarAsset");
    hpBar->x = 60;
    hpBar->y = 150;
    Bar::SetText(*hpBar, "toptb", mname);
    UpdateHP();
    if (mgr.mainScreen) mgr.mainScreen->addChild(hpBar);
}

void Duel::Update() {
    // Held for the whole tick: the character's death inside the blow, or the end of the slide, frees the slot.
    std::shared_ptr<Unit> self = weak_from_this().lock();
    if (!dead) {
        attackCD -= 1;
        std::shared_ptr<Unit> t = tgt.lock();
        if (attackCD <= 0 && t) {
            mgr.smgr->Swing();
            const double r = mgr.platform.rnd();
            // The blow can kill the character, whose death empties the slots.
            t->Damage(std::floor(baseDmg * (0.75 + r * 0.5)));
            attackCD = attackMaxCD;
        }
        return;
    }
    slide();  // the opponent holds slot 0
}

void Duel::Die() {
    dead = true;
    hp = 0;
    if (!fair) return;
    if (std::shared_ptr<Char> p = mgr.player) p->Win(*this);
}

uint32_t Duel::CheckValue(int32_t level, int64_t damage, int32_t hp, const std::string& name) {
    return crc32("TVD1|" + std::to_string(level) + "|" + std::to_string(damage) + "|" + std::to_string(hp) + "|" +
                 name);
}

std::string Duel::MakeID(int32_t level, double dps, int32_t hpMax, const std::string& name) {
    double d = dps * 1000;
    int64_t damage = 0;
    if (std::isfinite(d) && d > 0) damage = d >= static_cast<double>(MaxDamageField) ? MaxDamageField : std::llround(d);

    std::string plain, shifted;
    std::vector<uint32_t> cps = normalised(name);
    for (std::size_t i = 0; i < cps.size(); ++i) {
        appendUtf8(plain, cps[i]);
        appendUtf8(shifted, codeAt((*indexOf(cps[i]) + shiftAt(i)) % AlphabetSize));
    }
    return std::to_string(CheckValue(level, damage, hpMax, plain)) + "v" +
           std::to_string(static_cast<int64_t>(level) + LevelOffset) + "r" + std::to_string(damage) + "d" +
           std::to_string(static_cast<int64_t>(hpMax) - HpOffset) + "h" + shifted;
}

std::optional<Duel::Fields> Duel::Parse(const std::string& id) {
    std::size_t v = id.find('v');
    if (v == std::string::npos) return std::nullopt;
    std::size_t r = id.find('r', v + 1);
    if (r == std::string::npos) return std::nullopt;
    std::size_t d = id.find('d', r + 1);
    if (d == std::string::npos) return std::nullopt;
    std::size_t h = id.find('h', d + 1);
    if (h == std::string::npos) return std::nullopt;

    Fields f;
    int64_t n;
    if (!readWhole(id.substr(0, v), false, 10, n) || n > 0xFFFFFFFFLL) return std::nullopt;
    f.check = static_cast<uint32_t>(n);
    if (!readWhole(id.substr(v + 1, r - v - 1), false, 4, n)) return std::nullopt;
    n -= LevelOffset;
    if (n < 1 || n > 85) return std::nullopt;
    f.level = static_cast<int32_t>(n);
    if (!readWhole(id.substr(r + 1, d - r - 1), false, 15, n)) return std::nullopt;
    f.damage = n;
    if (!readWhole(id.substr(d + 1, h - d - 1), true, 11, n)) return std::nullopt;
    n += HpOffset;
    if (n < 1 || n > INT32_MAX) return std::nullopt;
    f.hp = static_cast<int32_t>(n);

    std::vector<uint32_t> cps;
    if (!decodeUtf8(id.substr(h + 1), cps)) return std::nullopt;
    for (std::size_t i = 0; i < cps.size(); ++i) {
        std::optional<uint32_t> at = indexOf(cps[i]);
        if (!at) return std::nullopt;
        uint32_t back = (*at + AlphabetSize - shiftAt(i)) % AlphabetSize;
        appendUtf8(f.name, codeAt(back));
    }
    return f;
}

void Duel::CreateFromDuelID(const std::string& id) {
    valid = false;
    error.reset();
    try {
        std::optional<Fields> f = Parse(id);
        if (!f) {
            error = Invalid;
            return;
        }
        level = f->level;
        const bool self = mgr.player && f->name == mgr.player->mname;
        if (f->check == CheckValue(f->level, f->damage, f->hp, f->name) && !self) {
            valid = true;
            hp = hpMax = f->hp;
            baseDmg = toInt(static_cast<double>(f->damage) / 1000);
            attackCD = attackMaxCD = 40;
            mname = f->name;
            duel = true;
        } else {
            error = Invalid;
        }
        if (self) {
            error = Self;
            valid = false;
        }
    } catch (const std::exception&) {
        error = Invalid;
        valid = false;
    }
}

}  // namespace tv
