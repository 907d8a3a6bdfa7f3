#pragma once
// SQLite, thinly wrapped for the on-disk store: errors as exceptions that keep SQLite's code and the system's
// error number, statements that reset themselves, and the store's own schema.
#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "platform/Store.h"

namespace tv::sqlite {

// How long a write waits for another program's lock before it is put off to a later commit: a save never holds
// up a frame for longer than this.
inline constexpr int kBusyMs = 5;
// Start-up, before any frame, and the last commit of the run may wait longer.
inline constexpr int kOpeningBusyMs = 250;
inline constexpr int kClosingBusyMs = 2000;
inline constexpr int32_t kAppId = 0x54565342;  // "TVSB"
inline constexpr int kSchemaVersion = 1;
inline constexpr const char* kTable = "CREATE TABLE stores(name TEXT PRIMARY KEY NOT NULL, data BLOB NOT NULL)";

struct SqliteError : std::runtime_error {
    SqliteError(int rc, const std::string& what, int sys = 0)
        : std::runtime_error(what + " (" + std::to_string(rc) + ")"), code(rc), system(sys) {}
    int code;
    int system;  // the operating system's error number behind it, 0 when none
    bool damage() const { return (code & 0xFF) == SQLITE_NOTADB || (code & 0xFF) == SQLITE_CORRUPT; }
    // A failure of the machine (the disk, a lock, memory, permissions), not of what the file holds: the same
    // read may work later.
    bool transient() const {
        switch (code & 0xFF) {
            case SQLITE_IOERR:
            case SQLITE_BUSY:
            case SQLITE_LOCKED:
            case SQLITE_NOMEM:
            case SQLITE_CANTOPEN:
            case SQLITE_FULL:
            case SQLITE_READONLY:
            case SQLITE_PERM:
            case SQLITE_AUTH:
            case SQLITE_PROTOCOL: return true;
            default: return false;
        }
    }
};

// The operating system's error behind the connection's last failure. SQLite keeps it for a failed open, not
// for a failed write: then the file system is asked, as SQLite itself asks it for an open.
inline int systemError(sqlite3* db) {
    if (int err = sqlite3_system_errno(db)) return err;
    const int code = sqlite3_extended_errcode(db) & 0xFF;
    if (code != SQLITE_IOERR && code != SQLITE_FULL) return 0;
    sqlite3_vfs* vfs = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_VFS_POINTER, &vfs) != SQLITE_OK || !vfs || !vfs->xGetLastError)
        return 0;
    return vfs->xGetLastError(vfs, 0, nullptr);
}

inline std::string failure(sqlite3* db, const std::string& what) { return what + ": " + sqlite3_errmsg(db); }

struct CloseDb {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using DbHandle = std::unique_ptr<sqlite3, CloseDb>;

class Statement {
public:
    Statement() = default;
    Statement(sqlite3* db, const char* sql) : db_(db) {
        int rc = sqlite3_prepare_v2(db, sql, -1, &s_, nullptr);
        if (rc != SQLITE_OK) throw SqliteError(sqlite3_extended_errcode(db), failure(db, sql), systemError(db));
    }
    ~Statement() { sqlite3_finalize(s_); }
    Statement(Statement&& o) noexcept : db_(o.db_), s_(std::exchange(o.s_, nullptr)) {}
    Statement& operator=(Statement&& o) noexcept {
        std::swap(db_, o.db_);
        std::swap(s_, o.s_);
        return *this;
    }

    Statement& text(int i, std::string_view v) {
        check(sqlite3_bind_text64(s_, i, v.data(), v.size(), SQLITE_STATIC, SQLITE_UTF8));
        return *this;
    }
    Statement& integer(int i, int64_t v) {
        check(sqlite3_bind_int64(s_, i, v));
        return *this;
    }
    Statement& blob(int i, std::string_view v) {
        check(v.empty() ? sqlite3_bind_zeroblob(s_, i, 0)
                        : sqlite3_bind_blob64(s_, i, v.data(), v.size(), SQLITE_STATIC));
        return *this;
    }
    // True while there is a row; throws on failure. The statement is reset by done() or the next use.
    bool step() {
        int rc = sqlite3_step(s_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        SqliteError e(sqlite3_extended_errcode(db_), failure(db_, sqlite3_sql(s_)), systemError(db_));
        done();
        throw e;
    }
    void run() {
        while (step()) {
        }
        done();
    }
    std::string_view column(int i) const {
        auto p = static_cast<const char*>(sqlite3_column_blob(s_, i));
        auto n = sqlite3_column_bytes(s_, i);
        return p ? std::string_view(p, static_cast<std::size_t>(n)) : std::string_view();
    }
    bool isNull(int i) const { return sqlite3_column_type(s_, i) == SQLITE_NULL; }
    int64_t integer(int i) const { return sqlite3_column_int64(s_, i); }
    void done() {
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }

private:
    void check(int rc) {
        if (rc != SQLITE_OK) throw SqliteError(rc, failure(db_, "bind"));
    }
    sqlite3* db_ = nullptr;
    sqlite3_stmt* s_ = nullptr;
};

// Resets a statement when leaving a scope, however it is left.
struct Using {
    explicit Using(Statement& s) : s(s) {}
    ~Using() { s.done(); }
    Statement& s;
};

void exec(sqlite3* db, const char* sql);
// The local time as YYYYMMDD-HHMMSS, for the names of kept copies.
std::string stamp();
// Lock, permission and disk-space failures are the machine's, not the file's: saves wait for them to pass.
StoreStatus::Trouble troubleOf(const SqliteError& e);
// The same of any failure: one that is not SQLite's is the file failing.
StoreStatus::Trouble troubleOf(const std::exception& e);
// Kept pending and retried at a later commit, instead of failing the flush.
bool waits(StoreStatus::Trouble t);
// A connection with extended result codes, the in-frame lock wait, and no checkpoint when it closes.
DbHandle connect(const std::string& path, int flags);
// The database's objects: name -> sql.
std::map<std::string, std::string> schemaOf(sqlite3* raw);
// Makes our table in a file that has none yet.
void makeSchema(sqlite3* raw);

}  // namespace tv::sqlite
