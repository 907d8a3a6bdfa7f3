#include "platform/StoreBlob.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <unordered_set>

namespace tv {
namespace {

constexpr char kMagic[4] = {'T', 'V', 'S', 'R'};
constexpr uint8_t kFormat = 1;
constexpr std::size_t kHeader = sizeof(kMagic) + 1;
// A save record takes a few kilobytes; nothing the game writes comes near this, and a blob beyond it is
// refused whole rather than decoded into memory tens of times its size.
constexpr std::size_t kMaxBlob = 8u << 20;
constexpr int kMaxDepth = 64;
constexpr uint32_t kScanKeys = 16;

enum Tag : uint8_t { None = 0, Int = 1, Real = 2, Text = 3, False = 4, True = 5, DateMs = 6, List = 7, Keyed = 8 };

// CRC-32 slicing by eight: table k advances a byte through k further zero bytes.
struct CrcTables {
    uint32_t t[8][256];
    constexpr CrcTables() : t{} {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][i] = c;
        }
        for (uint32_t i = 0; i < 256; ++i)
            for (int k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    }
};
constexpr CrcTables kCrc;

// Small writes gather in a buffer of its own that goes to the string a few hundred bytes at a time: a save
// writes thousands of tags and lengths.
class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}
    // Everything written reaches the string.
    void finish() { drain(); }

    void record(const Record& r, int depth) {
        if (depth > kMaxDepth) throw std::runtime_error("store data nested too deeply (or cyclic)");
        count(r.entries().size());
        for (const auto& [k, v] : r.entries()) {
            count(k.size());
            bytes(k.data(), k.size());
            value(v, depth);
        }
    }

private:
    static constexpr std::size_t kBuffer = 512;
    void drain() {
        out_.append(buf_, n_);
        n_ = 0;
    }
    // Room for up to 9 bytes at once.
    char* room(std::size_t n) {
        if (n_ + n > kBuffer) drain();
        char* p = buf_ + n_;
        n_ += n;
        return p;
    }
    void bytes(const char* p, std::size_t n) {
        if (n <= 64) {
            if (n) std::memcpy(room(n), p, n);
            return;
        }
        drain();
        out_.append(p, n);
    }
    void count(std::size_t size) {
        if (size > 0xFFFFFFFFu) throw std::runtime_error("store data too large");
        auto v = static_cast<uint32_t>(size);
        if (n_ + 5 > kBuffer) drain();
        while (v >= 0x80) {
            buf_[n_++] = static_cast<char>((v & 0x7F) | 0x80);
            v >>= 7;
        }
        buf_[n_++] = static_cast<char>(v);
    }
    void le(uint64_t v, int n) {
        char* p = room(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    void real(double d) {
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        le(bits, 8);
    }
    void tag(Tag t) { *room(1) = static_cast<char>(t); }

    void value(const Value& v, int depth) {
        const auto& s = v.storage();
        if (auto i = std::get_if<int32_t>(&s)) {
            tag(Int);
            le(static_cast<uint32_t>(*i), 4);
        } else if (auto d = std::get_if<double>(&s)) {
            tag(Real);
            real(*d);
        } else if (auto t = std::get_if<std::string>(&s)) {
            tag(Text);
            count(t->size());
            bytes(t->data(), t->size());
        } else if (auto b = std::get_if<bool>(&s)) {
            tag(*b ? True : False);
        } else if (auto dt = std::get_if<Date>(&s)) {
            tag(DateMs);
            real(dt->ms);
        } else if (auto a = v.array()) {
            if (depth + 1 > kMaxDepth) throw std::runtime_error("store data nested too deeply (or cyclic)");
            tag(List);
            count(a->size());
            for (const auto& e : *a) value(e, depth + 1);
        } else if (auto r = v.record()) {
            tag(Keyed);
            record(*r, depth + 1);
        } else {
            tag(None);  // none, or a null array or record pointer
        }
    }

    std::string& out_;
    char buf_[kBuffer];
    std::size_t n_ = 0;
};

class Reader {
public:
    Reader(const unsigned char* p, std::size_t n) : p_(p), end_(p + n) {}

    bool record(Record& out, int depth) {
        if (depth > kMaxDepth) return fail("nested too deeply");
        uint32_t n;
        if (!count(n)) return false;
        // Each entry takes at least two bytes: a key length and a tag.
        if (!claim(n, 2)) return fail("record count beyond the data");
        out.reserve(n);
        // Every record the game writes is small enough to scan for a repeated key; a crafted one of many keys
        // goes through a hash set, so decoding stays linear in its size.
        std::unordered_set<std::string_view> seen;
        if (n > kScanKeys) seen.reserve(n);
        for (uint32_t i = 0; i < n; ++i) {
            owed_ -= 2;
            uint32_t len;
            if (!count(len)) return false;
            if (len > left()) return fail("key beyond the data");
            std::string_view key(reinterpret_cast<const char*>(p_), len);
            p_ += len;
            Value v;
            if (!value(v, depth)) return false;
            const bool repeated =
                n > kScanKeys ? !seen.insert(key).second
                              : std::any_of(out.entries().begin(), out.entries().end(),
                                            [&](const auto& e) { return e.first == key; });
            if (repeated) return fail("duplicate key");
            out.add(std::string(key), std::move(v));
        }
        return true;
    }

    std::size_t left() const { return static_cast<std::size_t>(end_ - p_); }
    std::string why;

private:
    bool fail(const char* reason) {
        why = reason;
        return false;
    }
    // An array or record that announces n entries of at least `each` bytes: they must fit in the bytes left
    // beside the least that the enclosing arrays and records still need for their own remaining entries, so
    // that nested counts cannot together promise more than the data holds.
    bool claim(uint32_t n, std::size_t each) {
        if (owed_ > left() || n > (left() - owed_) / each) return false;
        owed_ += n * each;
        return true;
    }
    // LEB128 of at most 32 bits, canonical (no redundant high zero groups).
    bool count(uint32_t& out) {
        uint64_t v = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            if (p_ == end_) return fail("truncated");
            uint8_t b = *p_++;
            v |= static_cast<uint64_t>(b & 0x7F) << shift;
            if (!(b & 0x80)) {
                if (b == 0 && shift > 0) return fail("non-canonical length");
                if (v > 0xFFFFFFFFu) return fail("length out of range");
                out = static_cast<uint32_t>(v);
                return true;
            }
        }
        return fail("length too long");
    }
    bool le(uint64_t& out, int bytes) {
        if (left() < static_cast<std::size_t>(bytes)) return fail("truncated");
        out = 0;
        for (int i = 0; i < bytes; ++i) out |= static_cast<uint64_t>(p_[i]) << (8 * i);
        p_ += bytes;
        return true;
    }
    bool real(double& out) {
        uint64_t bits;
        if (!le(bits, 8)) return false;
        std::memcpy(&out, &bits, sizeof out);
        return true;
    }

    bool value(Value& out, int depth) {
        if (p_ == end_) return fail("truncated");
        uint8_t t = *p_++;
        switch (t) {
            case None:
                out = Value();
                return true;
            case Int: {
                uint64_t u;
                if (!le(u, 4)) return false;
                out = Value(static_cast<int32_t>(static_cast<uint32_t>(u)));
                return true;
            }
            case Real: {
                double d;
                if (!real(d)) return false;
                out = Value(d);
                return true;
            }
            case Text: {
                uint32_t len;
                if (!count(len)) return false;
                if (len > left()) return fail("text beyond the data");
                out = Value(std::string(reinterpret_cast<const char*>(p_), len));
                p_ += len;
                return true;
            }
            case False:
            case True:
                out = Value(t == True);
                return true;
            case DateMs: {
                double d;
                if (!real(d)) return false;
                out = Value(Date{d});
                return true;
            }
            case List: {
                if (depth + 1 > kMaxDepth) return fail("nested too deeply");
                uint32_t n;
                if (!count(n)) return false;
                if (!claim(n, 1)) return fail("array count beyond the data");  // each value takes a byte at least
                auto a = makeArray();
                a->reserve(n);
                for (uint32_t i = 0; i < n; ++i) {
                    owed_ -= 1;
                    a->emplace_back();
                    if (!value(a->back(), depth + 1)) return false;
                }
                out = Value(std::move(a));
                return true;
            }
            case Keyed: {
                auto r = makeRecord();
                if (!record(*r, depth + 1)) return false;
                out = Value(std::move(r));
                return true;
            }
            default:
                return fail("unknown tag");
        }
    }

    const unsigned char* p_;
    const unsigned char* end_;
    std::size_t owed_ = 0;  // the least bytes still needed by the entries not yet begun of open containers
};

}  // namespace

// The blob without its checksum: a grouped flush leaves the checksum to the commit, since only the frame's
// last snapshot of a store is ever written.
void encodeUnsealedStoreBlob(const Record& r, std::string& out) {
    out.clear();
    out.append(kMagic, sizeof kMagic);
    out.push_back(static_cast<char>(kFormat));
    Writer w(out);
    w.record(r, 0);
    w.finish();
    if (out.size() + 4 > kMaxBlob) throw std::runtime_error("store data larger than 8 MiB");
}

void sealStoreBlob(std::string& blob) {
    uint32_t crc = storeBlobCrc(blob);
    for (int i = 0; i < 4; ++i) blob.push_back(static_cast<char>((crc >> (8 * i)) & 0xFF));
}

bool decodeUnsealedStoreBlob(std::string_view blob, Record& out, std::string& why) {
    out = Record();
    auto p = reinterpret_cast<const unsigned char*>(blob.data());
    if (blob.size() < kHeader + 1 || std::memcmp(p, kMagic, sizeof kMagic) != 0) {
        why = "not a store blob";
        return false;
    }
    if (p[sizeof kMagic] != kFormat) {
        why = "unknown format version " + std::to_string(p[sizeof kMagic]);
        return false;
    }
    Reader reader(p + kHeader, blob.size() - kHeader);
    Record r;
    if (!reader.record(r, 0)) {
        why = reader.why;
        return false;
    }
    if (reader.left() != 0) {
        why = "trailing bytes";
        return false;
    }
    out = std::move(r);
    return true;
}

uint32_t storeBlobCrc(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();
    uint32_t c = 0xFFFFFFFFu;
    const auto& t = kCrc.t;
    for (; n >= 8; p += 8, n -= 8) {
        uint32_t lo = c ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
        uint32_t hi = uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16 | uint32_t(p[7]) << 24;
        c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^ t[3][hi & 0xFF] ^
            t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
    }
    for (; n; ++p, --n) c = t[0][(c ^ *p) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::string encodeStoreBlob(const Record& r) {
    std::string out;
    encodeStoreBlob(r, out);
    return out;
}

void encodeStoreBlob(const Record& r, std::string& out) {
    encodeUnsealedStoreBlob(r, out);
    sealStoreBlob(out);
}

bool decodeStoreBlob(std::string_view blob, Record& out, std::string& why) {
    out = Record();
    if (blob.size() > kMaxBlob) {
        why = "larger than 8 MiB";
        return false;
    }
    if (blob.size() < kHeader + 1 + 4 || std::memcmp(blob.data(), kMagic, sizeof kMagic) != 0) {
        why = "not a store blob";
        return false;
    }
    auto p = reinterpret_cast<const unsigned char*>(blob.data());
    std::size_t body = blob.size() - 4;
    uint32_t crc = 0;
    for (int i = 0; i < 4; ++i) crc |= static_cast<uint32_t>(p[body + i]) << (8 * i);
    if (p[sizeof kMagic] == kFormat && crc != storeBlobCrc(blob.substr(0, body))) {
        why = "checksum mismatch";
        return false;
    }
    return decodeUnsealedStoreBlob(blob.substr(0, body), out, why);
}

// Whether a blob's record holds one key and that is `key` (the values are not looked at).
bool storeBlobHoldsOnly(std::string_view blob, std::string_view key) {
    auto p = reinterpret_cast<const unsigned char*>(blob.data());
    if (blob.size() < kHeader + 2 || std::memcmp(p, kMagic, sizeof kMagic) != 0 || p[sizeof kMagic] != kFormat)
        return false;
    // The count of 1 and a key length below 128 are one byte each.
    return p[kHeader] == 1 && key.size() < 0x80 && p[kHeader + 1] == key.size() &&
           blob.size() >= kHeader + 2 + key.size() && blob.compare(kHeader + 2, key.size(), key) == 0;
}

}  // namespace tv
