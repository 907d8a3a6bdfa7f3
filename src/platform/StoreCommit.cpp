#include "platform/StoreCommit.h"

#include "platform/DebugLog.h"
#include "platform/StoreBlob.h"

namespace tv {

using namespace sqlite;

void SqliteStoreProvider::Db::Snapshot::seal() {
    if (sealed) return;
    sealStoreBlob(blob);
    sealed = true;
}

bool SqliteStoreProvider::Db::Snapshot::decode(Record& out, std::string& why) const {
    return sealed ? decodeStoreBlob(blob, out, why) : decodeUnsealedStoreBlob(blob, out, why);
}

SqliteStoreProvider::Db::Db(std::string p) : path(std::move(p)) {
    adopt(openStores(path));
    if (readable) bringBackKept();
}

SqliteStoreProvider::Db::~Db() {
    if (!pending.empty() && !closeTried) tryCommit("closing");
    detach();
}

void SqliteStoreProvider::Db::adopt(Opened o) {
    status.trouble = o.trouble;
    alone = o.alone;
    damaged = o.damaged;
    salvaged = o.complete;
    if (o.damaged || !o.keptAs.empty()) {
        if (!o.keptAs.empty()) movedAside = status.keptAs = o.keptAs;
        status.unrepaired = o.damaged;
        status.salvageCut = o.cut;
        status.recovered.clear();
    }
    for (auto& [name, blob] : o.rows) {
        if (name.find(".damaged-") == std::string::npos) status.recovered.push_back(name);
        // A damaged file still in its place: what could be read of it waits for the repair.
        if (o.damaged && !pending.count(name)) pending[name] = Snapshot{std::move(blob), true};
    }
    if (!o.unreadable.empty()) debugLog("store database " + path + " cannot be read now: " + o.unreadable);
    if (!o.conn) return;
    try {
        attach(std::move(o.conn), o.writable);
    } catch (const std::exception& e) {
        status.trouble = troubleOf(e);
        debugLog("store database " + path + " cannot be read now: " + e.what());
    }
}

void SqliteStoreProvider::Db::reopen() {
    detach();
    try {
        adopt(openStores(path, kBusyMs, false));
    } catch (const std::exception& e) {
        debugLog("store database " + path + " cannot be opened now: " + e.what());
    }
}

void SqliteStoreProvider::Db::detach() {
    for (Statement* s : {&begin, &commit, &rollback, &select, &upsert, &findCopy, &keepCopy}) *s = Statement();
    conn.reset();
    writable = hasTable = readable = false;
}

void SqliteStoreProvider::Db::attach(DbHandle c, bool canWrite) {
    detach();
    conn = std::move(c);
    sqlite3* db = conn.get();
    sqlite3_busy_timeout(db, kBusyMs);
    begin = Statement(db, "BEGIN IMMEDIATE");
    commit = Statement(db, "COMMIT");
    rollback = Statement(db, "ROLLBACK");
    try {
        select = Statement(db, "SELECT data FROM stores WHERE name = ?1");
    } catch (const SqliteError&) {
        // No table: only a file that holds nothing at all has none. Anything else (the schema cannot be read
        // for a lock or an I/O error, or is not ours) leaves what is stored unread, never taken for empty.
        if (!schemaOf(db).empty()) throw SqliteError(SQLITE_CORRUPT, "store database " + path + " has lost its table");
        readable = true;
        writable = canWrite;
        return;
    }
    readable = hasTable = true;
    writable = canWrite;
    upsert = Statement(db,
                       "INSERT INTO stores(name, data) VALUES(?1, ?2) "
                       "ON CONFLICT(name) DO UPDATE SET data = excluded.data");
    findCopy = Statement(db, "SELECT 1 FROM stores WHERE data = ?1 AND substr(name, 1, length(?2)) = ?2");
    keepCopy = Statement(db, "INSERT OR IGNORE INTO stores(name, data) VALUES(?1, ?2)");
}

void SqliteStoreProvider::Db::makeWritable() {
    if (writable) return;
    if (!conn || !readable || sqlite3_db_readonly(conn.get(), "main") == 1) {
        // The read-only handle goes first: while it lives, a new handle would share its read-only view of
        // the log's index.
        detach();
        try {
            DbHandle again = connect(path, SQLITE_OPEN_READWRITE);
            sqlite3_db_config(again.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
            const bool readOnly = sqlite3_db_readonly(again.get(), "main") == 1;
            attach(std::move(again), false);
            if (readOnly) throw SqliteError(SQLITE_READONLY, "store database " + path + " is read-only");
            prepareForWriting();
        } catch (const std::exception&) {
            // Reads go on through whatever handle can still read the file.
            const StoreStatus::Trouble t = status.trouble;
            if (!conn || !readable) reopen();
            status.trouble = t;
            throw;
        }
    } else {
        prepareForWriting();
    }
    attach(std::move(conn), true);
}

void SqliteStoreProvider::Db::prepareForWriting() {
    sqlite3* raw = conn.get();
    if (!hasTable) makeSchema(raw);
    exec(raw, "PRAGMA journal_mode=WAL");
    exec(raw, "PRAGMA synchronous=NORMAL");
}

void SqliteStoreProvider::Db::repair() {
    if (!salvaged) {
        Salvage s = salvage(path);
        if (!s.complete) throw std::runtime_error("the damaged store database " + path + " cannot be read whole now");
        for (auto& [name, blob] : sortOut(std::move(s.rows))) {
            if (pending.count(name)) continue;
            if (name.find(".damaged-") == std::string::npos) status.recovered.push_back(name);
            pending[name] = Snapshot{std::move(blob), true};
        }
        salvaged = true;
        status.salvageCut = s.cut;
    }
    std::vector<Row> rows;
    rows.reserve(pending.size());
    for (auto& [name, snap] : pending) {
        snap.seal();
        rows.emplace_back(name, snap.blob);
    }
    movedAside = status.keptAs = replaceDamaged(path, rows);
    debugLog("store database " + path + " repaired: the damaged file is kept as " + movedAside);
    damaged = status.unrepaired = false;
    Damage damage;
    bool fresh = false, canWrite = false;
    StoreStatus::Trouble t = StoreStatus::Trouble::None;
    DbHandle c = openChecked(path, SQLITE_OPEN_READWRITE, damage, fresh, canWrite, t, false, kBusyMs);
    if (c) attach(std::move(c), canWrite);
}

void SqliteStoreProvider::Db::write() {
    if (pending.empty()) return;
    try {
        if (damaged) {
            repair();
        } else {
            makeWritable();
            begin.run();
            for (auto& [name, snap] : pending) {
                snap.seal();
                Using u(upsert);
                upsert.text(1, name).blob(2, snap.blob).run();
            }
            commit.run();
        }
    } catch (const std::exception& e) {
        if (conn && !sqlite3_get_autocommit(conn.get())) {
            try {
                rollback.run();
            } catch (const std::exception& r) {
                debugLog(std::string("store database: rollback failed: ") + r.what());
            }
        }
        const StoreStatus::Trouble t = troubleOf(e);
        failed = !waits(t);
        lastFailure = e.what();
        if (waits(t) && t != status.trouble)
            debugLog("store database " + path + ": cannot write now, " + std::to_string(pending.size()) +
                     " store(s) kept pending for a later commit: " + e.what());
        status.trouble = t;
        throw;
    }
    failed = false;
    pending.clear();
    // Inside a frame the trouble is cleared at its end, so that the frame drawn after a failed commit says so.
    healed = grouping && status.trouble != StoreStatus::Trouble::None;
    if (!healed) cleared();
    // Space is back: the full-disk handle gives the file back to a shared one, tried now and then.
    if (alone && aloneCommits++ % 30 == 0) {
        reopen();
        if (alone) debugLog("store database " + path + ": still held alone, the log's index cannot be shared yet");
    }
}

void SqliteStoreProvider::Db::cleared() {
    healed = false;
    if (status.trouble != StoreStatus::Trouble::None) debugLog("store database " + path + ": saving again");
    status.trouble = StoreStatus::Trouble::None;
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
    if (grouping) {
        // While commits fail, the frame's end is its one attempt: the saves of the frame fail as the last
        // commit did, without trying again, so every save still learns of the failure.
        if (failed) throw std::runtime_error(lastFailure);
        return;
    }
    try {
        write();
    } catch (...) {
        // Locked or read-only: the snapshot waits for a later commit, and the flush does not wait.
        if (!waits(status.trouble)) throw;
    }
}

Record SqliteStoreProvider::Db::read(const std::string& name, bool& damagedData, bool& unreadable) {
    Record out;
    std::string why;
    damagedData = unreadable = false;
    if (auto it = pending.find(name); it != pending.end()) {
        if (it->second.decode(out, why)) return out;
        debugLog("store \"" + name + "\": pending snapshot unreadable (" + why + ")");
        damagedData = true;
        return Record();
    }
    if (damaged) {
        // What could be read of the damaged file is pending; a name not among it has nothing readable there,
        // unless the salvage could not go through the whole file.
        unreadable = !salvaged;
        return out;
    }
    if (!readable) {
        // Start-up again: the file may be free by now (or found damaged, and then what was read of it is pending).
        reopen();
        if (!readable && !damaged) {
            unreadable = true;
            return out;
        }
        return read(name, damagedData, unreadable);
    }
    if (!hasTable) return out;
    std::string blob;
    try {
        Using u(select);
        select.text(1, name);
        if (!select.step()) return out;
        if (decodeStoreBlob(select.column(0), out, why)) return out;
        blob = select.column(0);
    } catch (const SqliteError& e) {
        debugLog("store \"" + name + "\" cannot be read now: " + e.what());
        unreadable = true;
        return Record();
    }
    damagedData = true;
    std::string kept = keepAside(name, blob);
    debugLog("store \"" + name + "\": stored data unreadable (" + why + "), reads as empty; its bytes are kept as \"" +
             kept + "\"");
    return Record();
}

bool SqliteStoreProvider::Db::stored(const std::string& name) {
    if (!hasTable) return false;
    Using u(select);
    select.text(1, name);
    return select.step();
}

void SqliteStoreProvider::Db::bringBackKept() {
    std::string from;
    std::vector<Row> rows;
    try {
        rows = unmergedRows(path, [this](const std::string& name) { return pending.count(name) || stored(name); }, from);
    } catch (const std::exception& e) {
        debugLog("store database " + path + ": its kept copies cannot be looked at now: " + e.what());
        return;
    }
    if (rows.empty()) return;
    debugLog("store database " + path + ": " + std::to_string(rows.size()) + " stores of the kept copy " + from +
             " never reached it; they are brought back");
    status.keptAs = from;
    for (auto& [name, blob] : rows) {
        if (name.find(".damaged-") == std::string::npos) status.recovered.push_back(name);
        pending[name] = Snapshot{std::move(blob), true};
    }
    tryCommit("of the stores brought back");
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
