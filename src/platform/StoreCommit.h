#pragma once
// The on-disk store's connection and what waits to be written through it: the pending snapshots, their
// commit, and the retries while the file cannot be written.
#include <map>
#include <string>

#include "platform/SqliteDb.h"
#include "platform/SqliteStore.h"

namespace tv {

struct SqliteStoreProvider::Db {
    using DbHandle = sqlite::DbHandle;
    using Statement = sqlite::Statement;

    std::string path;
    DbHandle conn;
    Statement begin, commit, rollback;
    Statement select, upsert, findCopy, keepCopy;  // only while the file holds our table
    struct Snapshot {
        std::string blob;
        bool sealed = false;  // its checksum is appended
    };
    std::map<std::string, Snapshot, std::less<>> pending;  // not yet committed, by store name
    std::string scratch;
    bool grouping = false;
    bool failed = false;      // the last commit failed and will not wait: write at once until one succeeds
    bool closeTried = false;  // the provider's end tried to commit; no second attempt unless flushed since
    bool writable = false;    // the handle can write and the file holds our table; else a commit reconnects first
    bool hasTable = false;
    int idleCommits = 0;      // commits with nothing pending while in trouble: every so often, look again
    StoreStatus status;

    Db(std::string p, DbHandle c, bool canWrite) : path(std::move(p)) { attach(std::move(c), canWrite); }
    ~Db();

    // Statements go before the connection they were made on.
    void detach();
    void attach(DbHandle c, bool canWrite);

    // Before writing: a handle that can write, on a file that holds our table.
    void makeWritable();

    // One commit of everything pending; throws when it fails, keeping it all pending.
    void write();
    // write(), logged and answered instead of thrown.
    bool tryCommit(const char* when);

    // Nothing to write, but the last commit failed: whether the trouble has passed, looked at now and then, so
    // that the player is not told of a lock long gone.
    void lookAgain();

    // A handle's flush: a snapshot of `data` under `name`, committed at once unless grouped.
    void flush(const std::string& name, const Record& data);

    // What was last flushed under `name`; `damaged` when that cannot be decoded.
    Record read(const std::string& name, bool& damaged);

    // Copies unreadable bytes to a name of their own unless a copy of them is already kept.
    std::string keepAside(const std::string& name, const std::string& blob);
};

}  // namespace tv
