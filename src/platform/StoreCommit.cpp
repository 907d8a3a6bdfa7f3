#include "platform/StoreCommit.h"

#include "platform/DebugLog.h"

namespace tv {

using namespace sqlite;

SqliteStoreProvider::Db::~Db() {
    if (!pending.empty() && !closeTried) tryCommit("closing");
    detach();
}

void SqliteStoreProvider::Db::detach() {
    for (Statement* s : {&begin, &commit, &rollback, &select, &upsert, &findCopy, &keepCopy}) *s = Statement();
    conn.reset();
    writable = hasTable = false;
}

void SqliteStoreProvider::Db::attach(DbHandle c, bool canWrite) {
    detach();
    conn = std::move(c);
    writable = canWrite;
    sqlite3* db = conn.get();
    sqlite3_busy_timeout(db, kBusyMs);
    begin = Statement(db, "BEGIN IMMEDIATE");
    commit = Statement(db, "COMMIT");
    rollback = Statement(db, "ROLLBACK");
    hasTable = false;
    try {
        select = Statement(db, "SELECT data FROM stores WHERE name = ?1");
    } catch (const SqliteError&) {
        return;  // no table yet: nothing was ever stored
    }
    hasTable = true;
    upsert = Statement(db,
                       "INSERT INTO stores(name, data) VALUES(?1, ?2) "
                       "ON CONFLICT(name) DO UPDATE SET data = excluded.data");
    findCopy = Statement(db, "SELECT 1 FROM stores WHERE data = ?1 AND substr(name, 1, length(?2)) = ?2");
    keepCopy = Statement(db, "INSERT OR IGNORE INTO stores(name, data) VALUES(?1, ?2)");
}

void SqliteStoreProvider::Db::makeWritable() {
    if (writable) return;
    if (!conn || sqlite3_db_readonly(conn.get(), "main") == 1) {
        // The read-only handle goes first: while it lives, a new handle would share its read-only view of
        // the log's index.
        detach();
        DbHandle again = connect(path, SQLITE_OPEN_READWRITE);
        sqlite3_db_config(again.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
        const bool readOnly = sqlite3_db_readonly(again.get(), "main") == 1;
        attach(std::move(again), false);
        if (readOnly) throw SqliteError(SQLITE_READONLY, "store database " + path + " is read-only");
    }
    sqlite3* raw = conn.get();
    if (!hasTable) {
        if (!schemaOf(raw).empty()) throw SqliteError(SQLITE_ERROR, "store database " + path + " changed its schema");
        makeSchema(raw);
    }
    exec(raw, "PRAGMA journal_mode=WAL");
    exec(raw, "PRAGMA synchronous=NORMAL");
    attach(std::move(conn), true);
}

void SqliteStoreProvider::Db::write() {
    if (pending.empty()) return;
    try {
        makeWritable();
        begin.run();
        for (auto& [name, snap] : pending) {
            if (!snap.sealed) {
                sealStoreBlob(snap.blob);
                snap.sealed = true;
            }
            Using u(upsert);
            upsert.text(1, name).blob(2, snap.blob).run();
        }
        commit.run();
    } catch (const std::exception& e) {
        if (conn && !sqlite3_get_autocommit(conn.get())) {
            try {
                rollback.run();
            } catch (const std::exception& r) {
                debugLog(std::string("store database: rollback failed: ") + r.what());
            }
        }
        auto sq = dynamic_cast<const SqliteError*>(&e);
        StoreStatus::Trouble t = sq ? troubleOf(*sq) : StoreStatus::Trouble::Failing;
        failed = !waits(t);
        if (waits(t) && t != status.trouble)
            debugLog("store database " + path + ": cannot write now, " + std::to_string(pending.size()) +
                     " store(s) kept pending for a later commit: " + e.what());
        status.trouble = t;
        throw;
    }
    if (status.trouble != StoreStatus::Trouble::None) debugLog("store database " + path + ": saving again");
    status.trouble = StoreStatus::Trouble::None;
    failed = false;
    pending.clear();
}

bool SqliteStoreProvider::Db::tryCommit(const char* when) {
    try {
        write();
        return true;
    } catch (const std::exception& e) {
        // A lock or a read-only file is logged once, when it starts, not at every frame it lasts.
        if (!waits(status.trouble))
            debugLog("store database " + path + ": commit " + when + " failed, " + std::to_string(pending.size()) +
                     " store(s) kept pending: " + e.what());
        return false;
    }
}

void SqliteStoreProvider::Db::lookAgain() {
    if (!waits(status.trouble) || ++idleCommits % 30 != 0) return;
    try {
        makeWritable();
        sqlite3_busy_timeout(conn.get(), 0);
        exec(conn.get(), "BEGIN IMMEDIATE");
        exec(conn.get(), "ROLLBACK");
        status.trouble = StoreStatus::Trouble::None;
        debugLog("store database " + path + ": can be written again");
    } catch (const std::exception&) {
    }
    if (conn) sqlite3_busy_timeout(conn.get(), kBusyMs);
}

void SqliteStoreProvider::Db::flush(const std::string& name, const Record& data) {
    encodeUnsealedStoreBlob(data, scratch);  // throws before anything pending changes
    auto it = pending.find(name);
    if (it == pending.end()) it = pending.emplace(name, Snapshot()).first;
    std::swap(it->second.blob, scratch);  // the old buffer is reused for the next snapshot
    it->second.sealed = false;
    closeTried = false;
    if (!grouping || failed) {
        try {
            write();
        } catch (...) {
            // Locked or read-only: the snapshot waits for a later commit, and the flush does not wait.
            if (!waits(status.trouble)) throw;
        }
    }
}

Record SqliteStoreProvider::Db::read(const std::string& name, bool& damaged) {
    Record out;
    std::string why;
    damaged = false;
    if (auto it = pending.find(name); it != pending.end()) {
        const Snapshot& snap = it->second;
        if (snap.sealed ? decodeStoreBlob(snap.blob, out, why) : decodeUnsealedStoreBlob(snap.blob, out, why)) return out;
        debugLog("store \"" + name + "\": pending snapshot unreadable (" + why + ")");
        damaged = true;
        return Record();
    }
    if (!hasTable) return out;
    Using u(select);
    select.text(1, name);
    if (!select.step()) return out;
    if (decodeStoreBlob(select.column(0), out, why)) return out;
    damaged = true;
    std::string blob(select.column(0));
    select.done();
    std::string kept = keepAside(name, blob);
    debugLog("store \"" + name + "\": stored data unreadable (" + why + "), reads as empty; its bytes are kept as \"" +
             kept + "\"");
    return Record();
}

std::string SqliteStoreProvider::Db::keepAside(const std::string& name, const std::string& blob) {
    std::string prefix = name + ".damaged-";
    std::string base = prefix + stamp();
    try {
        {
            Using u(findCopy);
            findCopy.blob(1, blob).text(2, prefix);
            if (findCopy.step()) return "(an earlier copy) " + prefix + "*";
        }
        for (int n = 1; n < 100; ++n) {
            std::string target = n == 1 ? base : base + "-" + std::to_string(n);
            Using u(keepCopy);
            keepCopy.text(1, target).blob(2, blob).run();
            if (sqlite3_changes(conn.get()) > 0) return target;
        }
    } catch (const std::exception& e) {
        debugLog("store \"" + name + "\": " + e.what());
    }
    // Not written now (the file is locked or read-only): the copy goes with the next commit, the same
    // one that could replace the unreadable bytes.
    for (const auto& [kept, snap] : pending)
        if (kept.compare(0, prefix.size(), prefix) == 0 && snap.blob == blob) return kept;
    std::string target = base;
    for (int n = 2; pending.count(target); ++n) target = base + "-" + std::to_string(n);
    pending[target] = Snapshot{blob, true};
    return target;
}

}  // namespace tv
