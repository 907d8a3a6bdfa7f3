/*
 * Gives typed access to a Value, compares and copies whole trees of them, and keeps a Record's
 * entries. Reading and setting a key both go through find, a walk over the entries in order, so a
 * lookup costs time in proportion to the record's size.
 */
#include "platform/Value.h"

namespace tv {

bool Value::number(double& out) const {
    // An int32_t fits a double exactly. When the value is no number, out keeps what it held.
    if (auto i = asInt()) {
        out = *i;
        return true;
    }
    if (auto r = asReal()) {
        out = *r;
        return true;
    }
    return false;
}

std::shared_ptr<Array> Value::array() const {
    auto p = std::get_if<std::shared_ptr<Array>>(&v_);
    return p ? *p : nullptr;
}

std::shared_ptr<Record> Value::record() const {
    auto p = std::get_if<std::shared_ptr<Record>>(&v_);
    return p ? *p : nullptr;
}

bool Value::operator==(const Value& o) const {
    // The kind counts too: an integer 1 and a real 1.0 are not equal.
    if (v_.index() != o.v_.index()) return false;
    if (auto a = array()) {
        auto b = o.array();
        // Here a is set but b may be null; comparing the pointers then gives false. Two null
        // arrays skip this branch and compare equal on the last line.
        return a && b ? *a == *b : a == b;
    }
    if (auto a = record()) {
        auto b = o.record();
        return a && b ? *a == *b : a == b;
    }
    return v_ == o.v_;
}

const Value* Record::find(const std::string& key) const {
    for (const auto& [k, v] : entries_)
        if (k == key) return &v;
    return nullptr;
}

// The pointer leads into the entry vector, so adding or erasing a key can leave it dangling.
Value* Record::find(const std::string& key) {
    for (auto& [k, v] : entries_)
        if (k == key) return &v;
    return nullptr;
}

Value Record::get(const std::string& key) const {
    const Value* v = find(key);
    return v ? *v : Value();
}

void Record::set(const std::string& key, Value v) {
    if (Value* at = find(key)) {
        *at = std::move(v);
        return;
    }
    if (entries_.empty()) entries_.reserve(8);  // most records are small: one allocation serves them
    entries_.emplace_back(key, std::move(v));
}

void Record::erase(const std::string& key) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (it->first == key) {
            // Erasing invalidates the iterator, so the loop must end here.
            entries_.erase(it);
            return;
        }
}

}  // namespace tv

namespace tv {

// Recurses into each element, so the tree must not contain itself. An array reached by two paths
// becomes two separate arrays in the copy.
Value deepCopy(const Value& v) {
    if (auto a = v.array()) {
        auto out = makeArray();
        out->reserve(a->size());
        for (const auto& e : *a) out->push_back(deepCopy(e));
        return Value(out);
    }
    if (auto r = v.record()) return Value(std::make_shared<Record>(deepCopy(*r)));
    return v;
}

Record deepCopy(const Record& r) {
    Record out;
    out.reserve(r.entries().size());
    for (const auto& [k, v] : r.entries()) out.add(k, deepCopy(v));  // the keys of a record are distinct
    return out;
}

}  // namespace tv
