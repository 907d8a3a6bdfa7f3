#pragma once
// Names with their hash worked out once: talent and effect names, the state machine's states and modes. The
// tick looks talents and effects up by name and tests its state and mode dozens of times per tick; comparing
// two numbers, and the texts only when the numbers agree, keeps that cheap. A name written in the code as a
// literal gets its hash when the code is compiled. The text stays what the player sees and what the save
// record holds.
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace tv {

// FNV-1a, 64 bits.
constexpr uint64_t nameHash(std::string_view s) {
    uint64_t h = 1469598103934665603ULL;
    for (char c : s) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ULL;
    }
    return h;
}

// A name to look for: a literal (hashed at compile time), or any text.
struct NameKey {
    std::string_view text;
    uint64_t hash;

    template <std::size_t N>
    consteval NameKey(const char (&s)[N]) : text(s, N - 1), hash(nameHash(text)) {}
    template <class T>
        requires(!std::is_array_v<T> && std::is_convertible_v<const T&, std::string_view>)
    NameKey(const T& s) : text(s), hash(nameHash(text)) {}
};

// A name held: its text with the hash kept alongside.
class Name {
public:
    Name() = default;
    explicit Name(std::string s) : text_(std::move(s)), hash_(nameHash(text_)) { ++epoch; }
    explicit Name(const char* s) : Name(std::string(s)) {}
    Name(const Name&) = default;
    Name& operator=(const Name& o) {
        text_ = o.text_;
        hash_ = o.hash_;
        ++epoch;
        return *this;
    }
    Name& operator=(std::string s) {
        text_ = std::move(s);
        hash_ = nameHash(text_);
        ++epoch;
        return *this;
    }
    Name& operator=(const char* s) { return *this = std::string(s); }

    const std::string& str() const { return text_; }
    operator const std::string&() const { return text_; }
    uint64_t hash() const { return hash_; }
    bool is(const NameKey& k) const { return hash_ == k.hash && same(k.text); }

    friend bool operator==(const Name& a, const Name& b) { return a.hash_ == b.hash_ && a.text_ == b.text_; }
    friend bool operator==(const Name& a, std::string_view b) { return a.text_ == b; }
    friend std::string operator+(const char* a, const Name& b) { return a + b.text_; }
    friend std::ostream& operator<<(std::ostream& o, const Name& n) { return o << n.text_; }

    // Counts every naming, so that a table of names made earlier can tell it may be out of date.
    static inline uint64_t epoch = 0;

private:
    // The texts of names are short: a plain loop beats a call.
    bool same(std::string_view t) const {
        if (t.size() != text_.size()) return false;
        for (std::size_t i = 0; i < t.size(); ++i)
            if (t[i] != text_[i]) return false;
        return true;
    }
    std::string text_;
    uint64_t hash_ = nameHash("");
};

}  // namespace tv
