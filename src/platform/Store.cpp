#include "platform/Store.h"

namespace tv {
namespace {

class MemoryStore : public Store {
public:
    MemoryStore(MemoryStoreProvider& owner, std::string name, std::shared_ptr<Record>& slot)
        : owner_(owner), name_(std::move(name)), slot_(slot) {
        if (slot_) data_ = deepCopy(*slot_);
    }
    Record& data() override { return data_; }
    void flush() override {
        slot_ = std::make_shared<Record>(deepCopy(data_));
        ++owner_.flushCount;
    }
    void close() override {}

private:
    MemoryStoreProvider& owner_;
    std::string name_;
    std::shared_ptr<Record>& slot_;
    Record data_;
};

}  // namespace

std::shared_ptr<Store> MemoryStoreProvider::open(const std::string& name) {
    return std::make_shared<MemoryStore>(*this, name, saved_[name]);
}

std::shared_ptr<const Record> MemoryStoreProvider::flushed(const std::string& name) const {
    auto it = saved_.find(name);
    return it == saved_.end() ? nullptr : it->second;
}

}  // namespace tv
