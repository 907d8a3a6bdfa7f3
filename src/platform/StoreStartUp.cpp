#include "platform/StoreStartUp.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>

#include "platform/DebugLog.h"
#include "platform/StoreBlob.h"

namespace tv::sqlite {

namespace fs = std::filesystem;

DbHandle openChecked(const std::string& path, int flags, Damage& damage, bool& fresh, bool& writable,
                     StoreStatus::Trouble& trouble, bool alone, int busyMs) {
    DbHandle db = connect(path, flags);
    sqlite3* raw = db.get();
    sqlite3_busy_timeout(raw, busyMs);  // the provider's handle waits kBusyMs once the game runs
    if (alone) exec(raw, "PRAGMA locking_mode=EXCLUSIVE");
    writable = false;
    try {
        {
            // integrity_check, not quick_check: only it compares the index with the table, and a damaged
            // index loses stores by name.
            Statement check(raw, "PRAGMA integrity_check");
            std::string first;
            int rows = 0;
            while (check.step()) {
                if (rows++ == 0) first = std::string(check.column(0));
            }
            if (rows != 1 || first != "ok") {
                damage.why = "integrity_check: " + first;
                return nullptr;
            }
        }
        int64_t appId, version;
        {
            Statement q(raw, "PRAGMA application_id");
            q.step();
            appId = q.integer(0);
        }
        {
            Statement q(raw, "PRAGMA user_version");
            q.step();
            version = q.integer(0);
        }
        std::map<std::string, std::string> objects = schemaOf(raw);
        fresh = objects.empty() && appId == 0 && version == 0;
        bool ours = appId == kAppId && version == kSchemaVersion && objects.size() == 2 && objects.count("stores") &&
                    objects["stores"] == kTable && objects.count("sqlite_autoindex_stores_1");
        if (!fresh && !ours) {
            damage.why = "another schema (application_id " + std::to_string(appId) + ", user_version " +
                         std::to_string(version) + ", " + std::to_string(objects.size()) + " objects)";
            return nullptr;
        }
        sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
        if (sqlite3_db_readonly(raw, "main") == 1) {
            trouble = StoreStatus::Trouble::ReadOnly;
            return db;
        }
        {
            Statement q(raw, "PRAGMA journal_mode=WAL");
            std::string mode = q.step() ? std::string(q.column(0)) : "";
            if (mode != "wal") debugLog("store database " + path + ": journal mode is \"" + mode + "\", not wal");
        }
        exec(raw, "PRAGMA synchronous=NORMAL");
        try {
            if (fresh) makeSchema(raw);
            // Whether another program holds the write lock now, without waiting for it.
            sqlite3_busy_timeout(raw, 0);
            exec(raw, "BEGIN IMMEDIATE");
            exec(raw, "ROLLBACK");
        } catch (const SqliteError& e) {
            if (e.damage()) throw;
            trouble = troubleOf(e);
            writable = !fresh;  // a lock passes; a table that could not be made is made at the next commit
            return db;
        }
        writable = true;
    } catch (const SqliteError& e) {
        if (!e.damage()) throw;
        damage.why = e.what();
        return nullptr;
    }
    return db;
}

namespace {

// Beyond this many unreadable rows in a row the salvage gives up.
constexpr int kMaxSkips = 100000;

// The largest rowid the stores table's index knows of, 0 when the index cannot be read: where a scan of the
// table that skips what it cannot read may stop.
int64_t lastIndexedRow(sqlite3* db) {
    int64_t last = 0;
    try {
        Statement q(db, "SELECT rowid FROM stores INDEXED BY sqlite_autoindex_stores_1");
        while (q.step()) last = std::max(last, q.integer(0));
    } catch (const SqliteError&) {
        return 0;
    }
    return last;
}

}  // namespace

Salvage salvage(const std::string& path, bool quiet) {
    Salvage out;
    try {
        DbHandle db = connect(path, SQLITE_OPEN_READONLY);
        // Lets SQLite read a file cut short, up to where it ends, instead of calling the whole file malformed.
        exec(db.get(), "PRAGMA writable_schema=ON");
        Statement scan(db.get(), "SELECT rowid, name, data FROM stores NOT INDEXED WHERE rowid > ?1 ORDER BY rowid");
        const int64_t last = lastIndexedRow(db.get());
        int64_t after = 0;
        for (int skips = 0;; ++skips) {
            if (skips == kMaxSkips) {
                out.cut = true;
                if (!quiet)
                    debugLog("store database " + path + ": salvage stopped after " + std::to_string(kMaxSkips) +
                         " unreadable rows; the damaged file may hold more than was recovered");
                break;
            }
            try {
                Using u(scan);
                scan.integer(1, after);
                while (scan.step()) {
                    after = scan.integer(0);
                    if (!scan.isNull(1) && !scan.column(1).empty())
                        out.rows.emplace_back(std::string(scan.column(1)), std::string(scan.column(2)));
                }
                break;
            } catch (const SqliteError& e) {
                if (e.transient()) throw;
                if (last > 0 && after >= last) break;  // nothing the index knows of lies beyond
                ++after;  // a page that cannot be read: on past it, a row at a time
            }
        }
        out.complete = true;
    } catch (const SqliteError& e) {
        if (!e.transient()) {
            out.complete = true;  // the damage reaches the table itself: nothing more can be read
            if (!quiet) debugLog("store database " + path + ": nothing more can be read from it (" + e.what() + ")");
        } else if (!quiet) {
            debugLog("store database " + path + ": the salvage could not read it (" + e.what() + ")");
        }
    }
    return out;
}

std::vector<Row> sortOut(std::vector<Row> rows) {
    std::map<std::string, std::size_t> chosen;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        Record r;
        std::string why;
        auto [it, added] = chosen.emplace(rows[i].first, i);
        if (!added && (decodeStoreBlob(rows[i].second, r, why) || !decodeStoreBlob(rows[it->second].second, r, why)))
            it->second = i;
    }
    std::vector<Row> out;
    std::map<std::string, int> extra;
    const std::string when = stamp();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (chosen[rows[i].first] == i) {
            out.push_back(std::move(rows[i]));
            continue;
        }
        int n = ++extra[rows[i].first];
        std::string base = rows[i].first + ".damaged-" + when;
        out.emplace_back(n == 1 ? base : base + "-" + std::to_string(n), std::move(rows[i].second));
    }
    return out;
}

namespace {

void syncFolderOf(const std::string& path) {
    fs::path folder = fs::path(path).parent_path();
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot open the folder of " + path);
    const int rc = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    if (rc != 0) throw std::system_error(err, std::generic_category(), "cannot sync the folder of " + path);
}

// A name beside `path` that neither a kept file nor its WAL has taken yet.
std::string keptName(const std::string& path) {
    std::string base = path + ".damaged-" + stamp();
    std::string target = base;
    for (int n = 2; fs::exists(target) || fs::exists(target + "-wal"); ++n) target = base + "-" + std::to_string(n);
    return target;
}

// A file holding `rows`, written and synced (in rollback mode: one file, no log beside it).
void build(const std::string& file, const std::vector<Row>& rows) {
    for (const char* f : {"", "-journal", "-wal", "-shm"}) fs::remove(file + f);
    DbHandle db = connect(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    sqlite3* raw = db.get();
    exec(raw, "PRAGMA synchronous=FULL");
    makeSchema(raw);
    exec(raw, "BEGIN IMMEDIATE");
    try {
        Statement put(raw, "INSERT INTO stores(name, data) VALUES(?1, ?2)");
        for (const auto& [name, blob] : rows) {
            Using u(put);
            put.text(1, name).blob(2, blob).run();
        }
        exec(raw, "COMMIT");
    } catch (...) {
        sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    int rc = sqlite3_close(db.release());
    if (rc != SQLITE_OK) throw SqliteError(rc, "cannot close the rebuilt store database " + file);
}

}  // namespace

std::string replaceDamaged(const std::string& path, const std::vector<Row>& rows) {
    const std::string fresh = path + ".rebuilt";
    try {
        build(fresh, rows);
        syncFolderOf(path);
    } catch (...) {
        std::error_code ec;
        fs::remove(fresh, ec);
        fs::remove(fresh + "-journal", ec);
        throw;
    }
    // The damaged file gets its second name before the fresh one takes the first, so that no moment is
    // without a file in the place; its WAL goes with it, or it would be applied to the fresh file.
    const std::string kept = keptName(path);
    std::error_code ec;
    fs::create_hard_link(path, kept, ec);
    if (ec) {
        fs::rename(path, kept, ec);
        if (ec) throw std::runtime_error("cannot keep the damaged store database " + path + ": " + ec.message());
    }
    for (const char* companion : {"-wal", "-journal"}) {
        if (!fs::exists(path + companion)) continue;
        fs::rename(path + companion, kept + companion, ec);
        if (ec) throw std::runtime_error("cannot move " + path + companion + " aside: " + ec.message());
    }
    fs::remove(path + "-shm", ec);
    fs::rename(fresh, path, ec);
    if (ec) throw std::runtime_error("cannot put the rebuilt store database in place of " + path + ": " + ec.message());
    syncFolderOf(path);
    return kept;
}

std::vector<Row> unmergedRows(const std::string& path, const std::function<bool(const std::string&)>& has,
                              std::string& from) {
    const fs::path file(path);
    const std::string prefix = file.filename().string() + ".damaged-";
    std::vector<std::string> kept;
    std::error_code ec;
    for (auto it = fs::directory_iterator(file.parent_path().empty() ? "." : file.parent_path(), ec);
         !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        const bool companion = name.ends_with("-wal") || name.ends_with("-shm") || name.ends_with("-journal");
        if (!companion) kept.push_back(it->path().string());
    }
    std::sort(kept.rbegin(), kept.rend());  // newest first: the stamps sort as the times they stand for
    std::vector<Row> out;
    std::map<std::string, bool> taken;
    for (const auto& copy : kept) {
        for (auto& [name, blob] : salvage(copy, true).rows) {
            Record r;
            std::string why;
            if (taken.count(name) || has(name) || !decodeStoreBlob(blob, r, why)) continue;
            taken[name] = true;
            if (out.empty()) from = copy;
            out.emplace_back(name, std::move(blob));
        }
    }
    return out;
}

namespace {

// The file read without writing anything beside it: read-only with the log it has, or, when it has none,
// as a file that does not change (no one can write it in a folder where no log can be made).
DbHandle openReadOnly(const std::string& path, Damage& damage, bool& fresh, bool& writable,
                      StoreStatus::Trouble& trouble) {
    try {
        return openChecked(path, SQLITE_OPEN_READONLY, damage, fresh, writable, trouble);
    } catch (const SqliteError&) {
        if (fs::exists(path + "-wal")) throw;
    }
    std::string uri = "file:";
    for (char c : path) {
        if (c == '%' || c == '?' || c == '#') {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
            uri += hex;
        } else {
            uri += c;
        }
    }
    return openChecked(uri + "?immutable=1", SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, damage, fresh, writable,
                       trouble);
}

}  // namespace

Opened openStores(const std::string& path, int busyMs, bool repair) {
    constexpr int rw = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    Opened o;
    Damage damage;
    bool fresh = false;
    try {
        o.conn = openChecked(path, rw, damage, fresh, o.writable, o.trouble, false, busyMs);
    } catch (const SqliteError& first) {
        if (!fs::exists(path)) throw;  // no file, and none can be made: nothing stored to keep
        o.trouble = troubleOf(first);
        debugLog("store database " + path + " cannot be read as it is (" + first.what() + ")");
        StoreStatus::Trouble t = o.trouble;
        try {
            if (o.trouble == StoreStatus::Trouble::Full) {
                // A full disk leaves no room for the log's shared index: a handle that keeps that index in
                // its own memory can still read the file (and holds it for itself until space returns).
                o.conn = openChecked(path, rw, damage, fresh, o.writable, t, true, busyMs);
                o.alone = o.conn != nullptr;
            } else if (o.trouble == StoreStatus::Trouble::ReadOnly) {
                o.conn = openReadOnly(path, damage, fresh, o.writable, t);
            }
        } catch (const SqliteError& e) {
            debugLog("store database " + path + ": nor can it be read otherwise (" + e.what() + ")");
        }
        if (!o.conn && damage.why.empty()) {
            o.unreadable = first.what();
            return o;
        }
    }
    if (o.conn) return o;
    if (!repair) {
        o.unreadable = "it is damaged (" + damage.why + ")";
        return o;
    }

    o.damaged = true;
    Salvage s = salvage(path);
    o.rows = sortOut(std::move(s.rows));
    o.complete = s.complete;
    o.cut = s.cut;
    if (!s.complete) {
        debugLog("store database " + path + " is damaged (" + damage.why + ") and could not be read whole: it stays as it is");
        return o;
    }
    try {
        o.keptAs = replaceDamaged(path, o.rows);
    } catch (const std::exception& e) {
        debugLog("store database " + path + " is damaged (" + damage.why + ") and could not be replaced now (" + e.what() +
                 "): it stays as it is, and " + std::to_string(o.rows.size()) + " stores read from it are kept pending");
        o.trouble = troubleOf(e);
        return o;
    }
    debugLog("store database " + path + " is damaged (" + damage.why + "): kept as " + o.keptAs + ", " +
             std::to_string(o.rows.size()) + " stores copied out of it into a fresh one");
    o.damaged = false;
    damage = Damage();
    try {
        o.conn = openChecked(path, rw, damage, fresh, o.writable, o.trouble);
    } catch (const SqliteError& e) {
        o.unreadable = e.what();
        o.trouble = troubleOf(e);
    }
    if (!o.conn && o.unreadable.empty()) o.unreadable = "the rebuilt file is damaged: " + damage.why;
    return o;
}

}  // namespace tv::sqlite
