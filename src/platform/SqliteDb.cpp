#include "platform/SqliteDb.h"

#include <cerrno>
#include <ctime>

namespace tv::sqlite {

void exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        throw SqliteError(sqlite3_extended_errcode(db), std::string(sql) + ": " + msg, systemError(db));
    }
}

std::string stamp() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

StoreStatus::Trouble troubleOf(const SqliteError& e) {
    // A file at its size limit or its owner over quota is as short of room as a full disk.
    if (e.system == ENOSPC || e.system == EFBIG || e.system == EDQUOT) return StoreStatus::Trouble::Full;
    // A disk mounted read-only fails its writes as I/O errors; it is read-only all the same.
    if (e.system == EROFS) return StoreStatus::Trouble::ReadOnly;
    const int code = e.code;
    switch (code & 0xFF) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return StoreStatus::Trouble::Locked;
        case SQLITE_CANTOPEN: return e.system == EIO ? StoreStatus::Trouble::Failing : StoreStatus::Trouble::ReadOnly;
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_AUTH: return StoreStatus::Trouble::ReadOnly;
        case SQLITE_FULL: return StoreStatus::Trouble::Full;
        default: break;
    }
    return StoreStatus::Trouble::Failing;
}

StoreStatus::Trouble troubleOf(const std::exception& e) {
    auto sq = dynamic_cast<const SqliteError*>(&e);
    return sq ? troubleOf(*sq) : StoreStatus::Trouble::Failing;
}

bool waits(StoreStatus::Trouble t) { return t == StoreStatus::Trouble::Locked || t == StoreStatus::Trouble::ReadOnly; }

DbHandle connect(const std::string& path, int flags) {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    DbHandle db(raw);
    if (rc != SQLITE_OK)
        throw SqliteError(
            rc, "cannot open the store database " + path + ": " + (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)));
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, kBusyMs);
    // Until the file is known to be sound, closing must not checkpoint its WAL into it and delete the WAL:
    // a damaged file is moved aside as it was found, WAL included.
    sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    return db;
}

std::map<std::string, std::string> schemaOf(sqlite3* raw) {
    std::map<std::string, std::string> objects;  // name -> sql
    Statement q(raw, "SELECT name, sql FROM sqlite_master");
    while (q.step()) objects[std::string(q.column(0))] = q.isNull(1) ? "" : std::string(q.column(1));
    return objects;
}

void makeSchema(sqlite3* raw) {
    exec(raw, "BEGIN IMMEDIATE");
    try {
        exec(raw, kTable);
        exec(raw, ("PRAGMA application_id=" + std::to_string(kAppId)).c_str());
        exec(raw, ("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str());
        exec(raw, "COMMIT");
    } catch (...) {
        sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

}  // namespace tv::sqlite
