#include "platform/SqliteStore.h"

#include <cstdlib>

#include "platform/DebugLog.h"
#include "platform/StoreCommit.h"
#include "platform/StoreStartUp.h"

namespace tv {

using namespace sqlite;

namespace {

class SqliteStore : public Store {
public:
    SqliteStore(std::shared_ptr<SqliteStoreProvider::Db> db, std::string name)
        : db_(std::move(db)), name_(std::move(name)) {
        // A store flushed earlier in this frame is read from a copy of its snapshot, and only when asked:
        // a save that replaces the one record it holds never asks, and decoding it would be most of its cost.
        if (auto it = db_->pending.find(name_); it != db_->pending.end()) {
            snap_ = it->second;
            deferred_ = true;
        } else {
            data_ = db_->read(name_, damaged_, unreadable_);
        }
    }
    Record& data() override {
        settle();
        return data_;
    }
    void put(const std::string& key, Value v) override {
        if (deferred_ && storeBlobHoldsOnly(snap_.blob, key)) {
            deferred_ = false;
            snap_ = {};
        }
        data().set(key, std::move(v));
    }
    void flush() override {
        if (!db_) throw std::runtime_error("store \"" + name_ + "\" is closed");
        if (unreadable_) throw std::runtime_error("store \"" + name_ + "\" could not be read; it is not written over");
        settle();
        db_->flush(name_, data_);
    }
    void close() override { db_.reset(); }
    bool damaged() const override {
        settle();
        return damaged_;
    }
    bool unreadable() const override { return unreadable_; }

private:
    // Reads the snapshot copied at the opening, as the opening itself would have read it.
    void settle() const {
        if (!deferred_) return;
        deferred_ = false;
        std::string why;
        if (!snap_.decode(data_, why)) {
            // Our own snapshot does not decode: a fault of ours, not of the file. Report it loudly.
            debugLog("store \"" + name_ + "\": pending snapshot unreadable (" + why + ")");
            damaged_ = true;
            data_ = Record();
        }
        snap_ = {};
    }

    std::shared_ptr<SqliteStoreProvider::Db> db_;
    std::string name_;
    mutable Record data_;
    mutable bool damaged_ = false;
    bool unreadable_ = false;
    mutable bool deferred_ = false;
    mutable SqliteStoreProvider::Db::Snapshot snap_;
};

}  // namespace

SqliteStoreProvider::SqliteStoreProvider(const std::string& path)
    : path_(path), db_(std::make_shared<Db>(path)) {}

SqliteStoreProvider::~SqliteStoreProvider() {
    db_->grouping = false;
    if (!db_->pending.empty()) {
        if (db_->conn) sqlite3_busy_timeout(db_->conn.get(), kClosingBusyMs);
        db_->tryCommit("closing");
    }
    db_->closeTried = true;
}

std::shared_ptr<Store> SqliteStoreProvider::open(const std::string& name) {
    return std::make_shared<SqliteStore>(db_, name);
}

void SqliteStoreProvider::beginFrame() { db_->grouping = true; }

bool SqliteStoreProvider::endFrame() {
    db_->grouping = false;
    const bool ok = commitPending();
    if (db_->healed && db_->pending.empty()) db_->cleared();
    return ok;
}

bool SqliteStoreProvider::commitPending() {
    if (!db_->pending.empty()) return db_->tryCommit("at the frame's end");
    db_->lookAgain();
    return true;
}

bool SqliteStoreProvider::commitNow() { return db_->pending.empty() || db_->tryCommit("of a save asked for"); }

const std::string& SqliteStoreProvider::movedAside() const { return db_->movedAside; }

bool SqliteStoreProvider::grouping() const { return db_->grouping; }

std::size_t SqliteStoreProvider::pendingCount() const { return db_->pending.size(); }

const StoreStatus& SqliteStoreProvider::status() const { return db_->status; }

std::string defaultStorePath(const std::string& userDataFolder) {
    if (const char* env = std::getenv("TOLVAREN_DB"); env && *env) return env;
    if (userDataFolder.empty()) return "saves.db";
    char last = userDataFolder.back();
    return userDataFolder + (last == '/' || last == '\\' ? "" : "/") + "saves.db";
}

}  // namespace tv
