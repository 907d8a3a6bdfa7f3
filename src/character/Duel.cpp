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

// The code point of strict UTF-8 at `i` (shortest forms only, no surrogates, nothing above U+10FFFF) and its
// length in bytes; false when no such code point starts there.
bool codePointAt(const std::string& s, std::size_t i, uint32_t& cp, std::size_t& len) {
    auto b = static_cast<unsigned char>(s[i]);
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
    return cp >= least[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}

// Strict UTF-8 to code points. False at the first bad byte.
bool decodeUtf8(const std::string& s, std::vector<uint32_t>& out) {
    out.clear();
    for (std::size_t i = 0; i < s.size();) {
        uint32_t cp;
        std::size_t len;
        if (!codePointAt(s, i, cp, len)) return false;
        out.push_back(cp);
        i += len;
    }
    return true;
}

// A name that holds only characters of the shifting sequence is carried as those characters, one for one.
// Any other name (one with a control character, a line or paragraph separator, a byte that is not UTF-8) is
// carried with escapes, so that it comes back byte for byte: the backslash as two backslashes, such a
// character as a backslash and its code in four hexadecimal digits, such a byte as a backslash, "x" and two.
// An ID with escapes says so by its check value (EscapedMark added to it), so an ID of the plain form reads
// as it did before escapes existed.
constexpr uint32_t Backslash = 0x5C;
constexpr uint64_t EscapedMark = 1ULL << 32;

void appendHex(std::vector<uint32_t>& out, uint32_t v, int digits) {
    static const char hex[] = "0123456789ABCDEF";
    for (int k = digits - 1; k >= 0; --k) out.push_back(static_cast<unsigned char>(hex[(v >> (4 * k)) & 0xF]));
}

// The name field before shifting; `escaped` tells which form it took.
std::vector<uint32_t> nameField(const std::string& name, bool& escaped) {
    struct Piece {
        uint32_t value;
        bool byte;  // a byte that is not part of a UTF-8 character
    };
    std::vector<Piece> pieces;
    escaped = false;
    for (std::size_t i = 0; i < name.size();) {
        uint32_t cp;
        std::size_t len;
        if (codePointAt(name, i, cp, len)) {
            pieces.push_back({cp, false});
            escaped = escaped || !indexOf(cp);
            i += len;
        } else {
            pieces.push_back({static_cast<unsigned char>(name[i]), true});
            escaped = true;
            i += 1;
        }
    }
    std::vector<uint32_t> field;
    for (const Piece& p : pieces) {
        if (!escaped) {
            field.push_back(p.value);
        } else if (p.byte) {
            field.push_back(Backslash);
            field.push_back('x');
            appendHex(field, p.value, 2);
        } else if (!indexOf(p.value)) {
            field.push_back(Backslash);
            appendHex(field, p.value, 4);  // none of these lies above U+FFFF
        } else {
            field.push_back(p.value);
            if (p.value == Backslash) field.push_back(Backslash);
        }
    }
    return field;
}

// The name back from its field before shifting; none unless the writer makes exactly this field of it.
std::optional<std::string> nameOf(const std::vector<uint32_t>& field, bool escaped) {
    auto hex = [&](std::size_t at, std::size_t digits, uint32_t& v) {
        if (at + digits > field.size()) return false;
        v = 0;
        for (std::size_t k = 0; k < digits; ++k) {
            const uint32_t c = field[at + k];
            const uint32_t d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 16;
            if (d > 15) return false;
            v = v * 16 + d;
        }
        return true;
    };
    std::string name;
    for (std::size_t i = 0; i < field.size();) {
        uint32_t v = 0;
        if (!escaped || field[i] != Backslash) {
            appendUtf8(name, field[i]);
            i += 1;
        } else if (i + 1 < field.size() && field[i + 1] == Backslash) {
            appendUtf8(name, Backslash);
            i += 2;
        } else if (i + 1 < field.size() && field[i + 1] == 'x' && hex(i + 2, 2, v)) {
            name += static_cast<char>(v);
            i += 4;
        } else if (hex(i + 1, 4, v)) {
            appendUtf8(name, v);
            i += 5;
        } else {
            return std::nullopt;
        }
    }
    // Exactly the writer's field: no escape where none is needed, no escaped bytes that form a character.
    bool form = false;
    if (nameField(name, form) != field || form != escaped) return std::nullopt;
    return name;
}

// The shifted name field back to the field before shifting; none when it holds a character no writer makes.
std::optional<std::vector<uint32_t>> unshift(const std::string& shifted) {
    std::vector<uint32_t> cps;
    if (!decodeUtf8(shifted, cps)) return std::nullopt;
    for (std::size_t i = 0; i < cps.size(); ++i) {
        std::optional<uint32_t> at = indexOf(cps[i]);
        if (!at) return std::nullopt;
        cps[i] = codeAt((*at + AlphabetSize - shiftAt(i)) % AlphabetSize);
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

uint64_t Duel::CheckValue(int32_t level, int64_t damage, int32_t hp, const std::string& name) {
    bool escaped = false;
    nameField(name, escaped);
    return crc32("TVD1|" + std::to_string(level) + "|" + std::to_string(damage) + "|" + std::to_string(hp) + "|" +
                 name) +
           (escaped ? EscapedMark : 0);
}

std::string Duel::MakeID(int32_t level, double dps, int32_t hpMax, const std::string& name) {
    double d = dps * 1000;
    int64_t damage = 0;
    if (std::isfinite(d) && d > 0) damage = d >= static_cast<double>(MaxDamageField) ? MaxDamageField : std::llround(d);

    bool escaped = false;
    std::vector<uint32_t> field = nameField(name, escaped);
    std::string shifted;
    for (std::size_t i = 0; i < field.size(); ++i)
        appendUtf8(shifted, codeAt((*indexOf(field[i]) + shiftAt(i)) % AlphabetSize));
    return std::to_string(CheckValue(level, damage, hpMax, name)) + "v" +
           std::to_string(static_cast<int64_t>(level) + LevelOffset) + "r" + std::to_string(damage) + "d" +
           std::to_string(static_cast<int64_t>(hpMax) - HpOffset) + "h" + shifted;
}

namespace {

// Where the four markers stand: the first "v", then the next "r", "d" and "h" after it.
struct Marks {
    std::size_t v, r, d, h;
};
std::optional<Marks> marksOf(const std::string& id) {
    Marks m{};
    m.v = id.find('v');
    if (m.v == std::string::npos) return std::nullopt;
    m.r = id.find('r', m.v + 1);
    if (m.r == std::string::npos) return std::nullopt;
    m.d = id.find('d', m.r + 1);
    if (m.d == std::string::npos) return std::nullopt;
    m.h = id.find('h', m.d + 1);
    if (m.h == std::string::npos) return std::nullopt;
    return m;
}

// The check text's number in the writer's form, or none.
std::optional<uint64_t> checkOf(const std::string& text) {
    int64_t n;
    if (!readWhole(text, false, 10, n) || static_cast<uint64_t>(n) >= 2 * EscapedMark) return std::nullopt;
    return static_cast<uint64_t>(n);
}

// Every name the name field of an ID can be read as, whatever its other fields hold: in either form, since a
// spoilt check value no longer tells which one the writer used.
std::vector<std::string> readableNames(const std::string& id) {
    std::vector<std::string> names;
    std::optional<Marks> m = marksOf(id);
    if (!m) return names;
    std::optional<std::vector<uint32_t>> field = unshift(id.substr(m->h + 1));
    if (!field) return names;
    for (bool escaped : {false, true})
        if (std::optional<std::string> name = nameOf(*field, escaped)) names.push_back(std::move(*name));
    return names;
}

}  // namespace

std::optional<Duel::Fields> Duel::Parse(const std::string& id) {
    std::optional<Marks> m = marksOf(id);
    if (!m) return std::nullopt;
    const auto [v, r, d, h] = *m;

    Fields f;
    std::optional<uint64_t> check = checkOf(id.substr(0, v));
    if (!check) return std::nullopt;
    f.check = *check;
    int64_t n;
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

    std::optional<std::vector<uint32_t>> field = unshift(id.substr(h + 1));
    if (!field) return std::nullopt;
    std::optional<std::string> name = nameOf(*field, f.check >= EscapedMark);
    if (!name) return std::nullopt;
    f.name = std::move(*name);
    return f;
}

void Duel::CreateFromDuelID(const std::string& id) {
    valid = false;
    error.reset();
    try {
        std::optional<Fields> f = Parse(id);
        if (f) level = f->level;
        const bool genuine = f && f->check == CheckValue(f->level, f->damage, f->hp, f->name);
        // Your own name is refused whenever the ID's name can be read at all, even where the rest of the ID
        // is not what the writer makes. Names are compared byte for byte, as the ID carries them exactly: a
        // genuine ID by the name it was written with, any other by each name its name field reads as.
        bool self = false;
        if (mgr.player) {
            if (genuine)
                self = f->name == mgr.player->mname;
            else
                for (const std::string& n : readableNames(id)) self = self || n == mgr.player->mname;
        }
        if (genuine && !self) {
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
