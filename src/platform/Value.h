#pragma once
// The keyed data of a store: plain values, arrays and nested records. A key can be absent, or present with
// no value ("none"); the two are different. Arrays and records are shared, not copied, when a Value is
// copied, so two holders of one array see each other's changes (as the names store's "ascs" requires).
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace tv {

class Value;
using Array = std::vector<Value>;
class Record;

struct Date {
    double ms = 0;  // milliseconds since 1970
    bool operator==(const Date& o) const { return ms == o.ms; }
};

class Value {
public:
    using Storage = std::variant<std::monostate, int32_t, double, std::string, bool, Date, std::shared_ptr<Array>,
                                 std::shared_ptr<Record>>;
    Value() = default;
    Value(int32_t v) : v_(v) {}
    Value(double v) : v_(v) {}
    Value(const char* v) : v_(std::string(v)) {}
    Value(std::string v) : v_(std::move(v)) {}
    Value(bool v) : v_(v) {}
    Value(Date v) : v_(v) {}
    Value(std::shared_ptr<Array> v) : v_(std::move(v)) {}
    Value(std::shared_ptr<Record> v) : v_(std::move(v)) {}

    bool isNone() const { return std::holds_alternative<std::monostate>(v_); }
    bool isInt() const { return std::holds_alternative<int32_t>(v_); }
    bool isReal() const { return std::holds_alternative<double>(v_); }
    bool isNumber() const { return isInt() || isReal(); }
    bool isText() const { return std::holds_alternative<std::string>(v_); }
    bool isBool() const { return std::holds_alternative<bool>(v_); }
    bool isDate() const { return std::holds_alternative<Date>(v_); }
    bool isArray() const { return std::holds_alternative<std::shared_ptr<Array>>(v_) && array(); }
    bool isRecord() const { return std::holds_alternative<std::shared_ptr<Record>>(v_) && record(); }

    // Typed reads: none when the value holds another type.
    const int32_t* asInt() const { return std::get_if<int32_t>(&v_); }
    const double* asReal() const { return std::get_if<double>(&v_); }
    const std::string* asText() const { return std::get_if<std::string>(&v_); }
    const bool* asBool() const { return std::get_if<bool>(&v_); }
    const Date* asDate() const { return std::get_if<Date>(&v_); }
    // A number of either kind as a real, or none.
    bool number(double& out) const;
    std::shared_ptr<Array> array() const;
    std::shared_ptr<Record> record() const;

    const Storage& storage() const { return v_; }
    // Deep equality (arrays and records compared by content).
    bool operator==(const Value& o) const;
    bool operator!=(const Value& o) const { return !(*this == o); }

private:
    Storage v_;
};

// Keys in the order they were first set.
class Record {
public:
    bool has(const std::string& key) const { return find(key) != nullptr; }
    const Value* find(const std::string& key) const;
    Value* find(const std::string& key);
    // The value under key; an absent key reads as none.
    Value get(const std::string& key) const;
    void set(const std::string& key, Value v);
    // Appends a key the record does not hold yet: how a record of known keys is built without searching.
    void add(std::string key, Value v) { entries_.emplace_back(std::move(key), std::move(v)); }
    void erase(const std::string& key);
    // Room for n keys, so that building a record of known size does not move its entries again and again.
    void reserve(std::size_t n) { entries_.reserve(n); }
    const std::vector<std::pair<std::string, Value>>& entries() const { return entries_; }
    bool operator==(const Record& o) const { return entries_ == o.entries_; }

private:
    std::vector<std::pair<std::string, Value>> entries_;
};

inline std::shared_ptr<Array> makeArray(Array a = {}) { return std::make_shared<Array>(std::move(a)); }
inline std::shared_ptr<Record> makeRecord() { return std::make_shared<Record>(); }

}  // namespace tv

namespace tv {
// A copy that shares nothing with the original.
Value deepCopy(const Value& v);
Record deepCopy(const Record& r);
}  // namespace tv
