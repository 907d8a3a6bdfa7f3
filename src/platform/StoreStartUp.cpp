#include "platform/StoreStartUp.h"

#include <filesystem>
#include <map>

#include "platform/DebugLog.h"
#include "platform/StoreBlob.h"

namespace tv::sqlite {

DbHandle openChecked(const std::string& path, int flags, Damage& damage, bool& fresh, bool& writable,
                     StoreStatus::Trouble& trouble, bool alone) {
    DbHandle db = connect(path, flags);
    sqlite3* raw = db.get();
    sqlite3_busy_timeout(raw, kOpeningBusyMs);  // the provider's handle waits kBusyMs once the game runs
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

std::vector<std::pair<std::string, std::string>> salvage(const std::string& path) {
    std::vector<std::pair<std::string, std::string>> rows;
    try {
        DbHandle db = connect(path, SQLITE_OPEN_READONLY);
        Statement scan(db.get(), "SELECT rowid, name, data FROM stores NOT INDEXED WHERE rowid > ?1 ORDER BY rowid");
        int64_t after = 0;
        for (int skips = 0; skips < 100000; ++skips) {
            try {
                Using u(scan);
                scan.integer(1, after);
                while (scan.step()) {
                    after = scan.integer(0);
                    if (!scan.isNull(1) && !scan.column(1).empty())
                        rows.emplace_back(std::string(scan.column(1)), std::string(scan.column(2)));
                }
                break;
            } catch (const SqliteError&) {
                ++after;  // a page that cannot be read: on past it, a row at a time
            }
        }
    } catch (const std::exception& e) {
        debugLog("store database " + path + ": nothing can be read from it (" + e.what() + ")");
    }
    return rows;
}

std::string moveAside(const std::string& path) {
    namespace fs = std::filesystem;
    std::string base = path + ".damaged-" + stamp();
    std::string target = base;
    for (int n = 2; fs::exists(target) || fs::exists(target + "-wal"); ++n) target = base + "-" + std::to_string(n);
    std::error_code ec;
    fs::rename(path, target, ec);
    if (ec) throw std::runtime_error("cannot move the damaged store database " + path + " aside: " + ec.message());
    for (const char* companion : {"-wal", "-shm", "-journal"}) {
        std::string from = path + companion;
        if (!fs::exists(from)) continue;
        fs::rename(from, target + companion, ec);
        if (ec && !fs::remove(from, ec)) throw std::runtime_error("cannot move " + from + " aside: " + ec.message());
    }
    return target;
}

std::vector<std::pair<std::string, std::string>> sortOut(std::vector<std::pair<std::string, std::string>> rows) {
    std::map<std::string, std::size_t> chosen;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        Record r;
        std::string why;
        auto [it, added] = chosen.emplace(rows[i].first, i);
        if (!added && (decodeStoreBlob(rows[i].second, r, why) || !decodeStoreBlob(rows[it->second].second, r, why)))
            it->second = i;
    }
    std::vector<std::pair<std::string, std::string>> out;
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

}  // namespace tv::sqlite
