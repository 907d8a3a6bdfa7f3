#include "platform/Store.h"

#include <stdexcept>

#include "platform/StoreBlob.h"

namespace tv {
namespace {

// A handle reads the flushed data only when it is asked for (a save that replaces its one record never is),
// and a flush keeps the data in stored form: both copies are then one string.
class MemoryStore : public Store {
public:
    MemoryStore(MemoryStoreProvider& owner, std::string name, std::shared_ptr<MemoryStoreProvider::Saved>& slot)
        : owner_(owner), name_(std::move(name)), slot_(slot), base_(slot) {}
    Record& data() override {
        if (base_) {
            std::string why;
            if (!decodeStoreBlob(base_->bytes, data_, why)) throw std::runtime_error("memory store: " + why);
            base_ = nullptr;
        }
        return data_;
    }
    void put(const std::string& key, Value v) override {
        // A store that held nothing but this key: what it held need not be read.
        if (base_ && (base_->keys.empty() || (base_->keys.size() == 1 && base_->keys[0] == key))) base_ = nullptr;
        data().set(key, std::move(v));
    }
    void flush() override {
        data();
        auto saved = std::make_shared<MemoryStoreProvider::Saved>();
        // The room of the blob it replaces, when nothing else holds that one.
        if (slot_ && slot_.use_count() == 1) saved->bytes = std::move(slot_->bytes);
        // The blob of the on-disk store, which keeps every key, type and order.
        encodeStoreBlob(data_, saved->bytes);
        saved->keys.reserve(data_.entries().size());
        for (const auto& e : data_.entries()) saved->keys.push_back(e.first);
        slot_ = std::move(saved);
        ++owner_.flushCount;
    }
    void close() override {}

private:
    MemoryStoreProvider& owner_;
    std::string name_;
    std::shared_ptr<MemoryStoreProvider::Saved>& slot_;
    std::shared_ptr<MemoryStoreProvider::Saved> base_;  // what was flushed when this handle opened, not yet read
    Record data_;
};

}  // namespace

std::shared_ptr<const Record> MemoryStoreProvider::Saved::record() const {
    if (!read) {
        auto r = std::make_shared<Record>();
        std::string why;
        if (!decodeStoreBlob(bytes, *r, why)) throw std::runtime_error("memory store: " + why);
        read = r;
    }
    return read;
}

namespace {

// A store whose stored data could not be read: empty, and never written over.
class UnreadableStore : public Store {
public:
    explicit UnreadableStore(std::string name) : name_(std::move(name)) {}
    Record& data() override { return data_; }
    void flush() override { throw std::runtime_error("store " + name_ + " could not be read; not written over"); }
    void close() override {}
    bool unreadable() const override { return true; }

private:
    std::string name_;
    Record data_;
};

}  // namespace

std::shared_ptr<Store> MemoryStoreProvider::open(const std::string& name) {
    if (unreadable.count(name)) return std::make_shared<UnreadableStore>(name);
    return std::make_shared<MemoryStore>(*this, name, saved_[name]);
}

std::shared_ptr<const Record> MemoryStoreProvider::flushed(const std::string& name) const {
    auto it = saved_.find(name);
    return it == saved_.end() || !it->second ? nullptr : it->second->record();
}

}  // namespace tv
