#pragma once
// The on-disk store's connection and what waits to be written through it: the pending snapshots, their
// commit, and the retries while the file cannot be read or written.
#include <map>
#include <string>

#include "platform/SqliteDb.h"
#include "platform/SqliteStore.h"
#include "platform/StoreStartUp.h"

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
        // Appends the checksum, once, before the blob is written.
        void seal();
        bool decode(Record& out, std::string& why) const;
    };
    std::map<std::string, Snapshot, std::less<>> pending;  // not yet committed, by store name
    std::string scratch;
    bool grouping = false;
    bool failed = false;      // the last commit failed and will not wait: flushes fail until one goes through
    bool healed = false;        // a commit of this frame went through after failures: the trouble ends with it
    std::string lastFailure;  // why the last commit failed
    bool closeTried = false;  // the provider's end tried to commit; no second attempt unless flushed since
    bool writable = false;    // the handle can write and the file holds our table; else a commit reconnects first
    bool readable = false;    // the handle reads the file: its schema is ours, or it holds nothing at all yet
    bool hasTable = false;
    bool alone = false;       // the full-disk handle, which holds the file until space returns
    // The damaged file is still in its place: what could be read of it is pending, and a commit first puts a
    // sound copy in its place. `salvaged`: all of it that can be read is pending (else a read of a name that
    // is not pending cannot tell).
    bool damaged = false;
    bool salvaged = false;
    int idleCommits = 0;      // commits with nothing pending while in trouble: every so often, look again
    int aloneCommits = 0;     // commits through the full-disk handle: every so often, try to give the file back
    std::string movedAside;
    StoreStatus status;

    // Start-up: throws std::runtime_error when there is no file and none can be made.
    explicit Db(std::string p);
    ~Db();

    // Takes the file as start-up finds it (see openStores).
    void adopt(sqlite::Opened o);
    // Start-up again, on a handle of its own: when the file could not be read, or a handle that can write
    // could not be had.
    void reopen();
    // Statements go before the connection they were made on.
    void detach();
    // Throws when the file cannot be read through `c` (a lock, an I/O error, a damaged or foreign schema): only
    // a file that holds nothing at all has no table.
    void attach(DbHandle c, bool canWrite);

    // Before writing: a handle that can write, on a file that holds our table.
    void makeWritable();
    // The handle's file made ready for our writes: our table in it, the log and sync modes of every commit.
    void prepareForWriting();
    // One commit of everything pending; throws when it fails, keeping it all pending.
    void write();
    // Puts a sound copy of the damaged file, holding everything pending, in its place.
    void repair();
    // The trouble is over.
    void cleared();
    // write(), logged and answered instead of thrown.
    bool tryCommit(const char* when);

    // Nothing to write, but the last commit failed: whether the trouble has passed, looked at now and then, so
    // that the player is not told of a lock long gone.
    void lookAgain();

    // A handle's flush: a snapshot of `data` under `name`, committed at once unless grouped.
    void flush(const std::string& name, const Record& data);

    // What was last flushed under `name`; `damaged` when that cannot be decoded, `unreadable` when it could
    // not be read at all.
    Record read(const std::string& name, bool& damaged, bool& unreadable);
    bool stored(const std::string& name);

    // Copies unreadable bytes to a name of their own unless a copy of them is already kept.
    std::string keepAside(const std::string& name, const std::string& blob);
    // The rows of kept damaged copies that never reached the file, made pending.
    void bringBackKept();
};

}  // namespace tv
