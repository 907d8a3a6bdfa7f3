#include "platform/SqliteStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "platform/DebugLog.h"

namespace tv {
namespace {

// ---- the blob ------------------------------------------------------------------------------------------------

constexpr char kMagic[4] = {'T', 'V', 'S', 'R'};
constexpr uint8_t kFormat = 1;
constexpr std::size_t kHeader = sizeof(kMagic) + 1;
// A save record takes a few kilobytes; nothing the game writes comes near this, and a blob beyond it is
// refused whole rather than decoded into memory tens of times its size.
constexpr std::size_t kMaxBlob = 8u << 20;
constexpr int kMaxDepth = 64;
constexpr uint32_t kScanKeys = 16;

enum Tag : uint8_t { None = 0, Int = 1, Real = 2, Text = 3, False = 4, True = 5, DateMs = 6, List = 7, Keyed = 8 };

// CRC-32 slicing by eight: table k advances a byte through k further zero bytes.
struct CrcTables {
    uint32_t t[8][256];
    constexpr CrcTables() : t{} {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][i] = c;
        }
        for (uint32_t i = 0; i < 256; ++i)
            for (int k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    }
};
constexpr CrcTables kCrc;

class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}

    void record(const Record& r, int depth) {
        if (depth > kMaxDepth) throw std::runtime_error("store data nested too deeply (or cyclic)");
        count(r.entries().size());
        for (const auto& [k, v] : r.entries()) {
            count(k.size());
            out_.append(k);
            value(v, depth);
        }
    }

private:
    void count(std::size_t n) {
        if (n > 0xFFFFFFFFu) throw std::runtime_error("store data too large");
        auto v = static_cast<uint32_t>(n);
        while (v >= 0x80) {
            out_.push_back(static_cast<char>((v & 0x7F) | 0x80));
            v >>= 7;
        }
        out_.push_back(static_cast<char>(v));
    }
    void le(uint64_t v, int bytes) {
        char b[8];
        for (int i = 0; i < bytes; ++i) b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
        out_.append(b, static_cast<std::size_t>(bytes));
    }
    void real(double d) {
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        le(bits, 8);
    }
    void tag(Tag t) { out_.push_back(static_cast<char>(t)); }

    void value(const Value& v, int depth) {
        const auto& s = v.storage();
        if (auto i = std::get_if<int32_t>(&s)) {
            tag(Int);
            le(static_cast<uint32_t>(*i), 4);
        } else if (auto d = std::get_if<double>(&s)) {
            tag(Real);
            real(*d);
        } else if (auto t = std::get_if<std::string>(&s)) {
            tag(Text);
            count(t->size());
            out_.append(*t);
        } else if (auto b = std::get_if<bool>(&s)) {
            tag(*b ? True : False);
        } else if (auto dt = std::get_if<Date>(&s)) {
            tag(DateMs);
            real(dt->ms);
        } else if (auto a = v.array()) {
            if (depth + 1 > kMaxDepth) throw std::runtime_error("store data nested too deeply (or cyclic)");
            tag(List);
            count(a->size());
            for (const auto& e : *a) value(e, depth + 1);
        } else if (auto r = v.record()) {
            tag(Keyed);
            record(*r, depth + 1);
        } else {
            tag(None);  // none, or a null array or record pointer
        }
    }

    std::string& out_;
};

class Reader {
public:
    Reader(const unsigned char* p, std::size_t n) : p_(p), end_(p + n) {}

    bool record(Record& out, int depth) {
        if (depth > kMaxDepth) return fail("nested too deeply");
        uint32_t n;
        if (!count(n)) return false;
        // Each entry takes at least two bytes: a key length and a tag.
        if (!claim(n, 2)) return fail("record count beyond the data");
        out.reserve(n);
        // Every record the game writes is small enough to scan for a repeated key; a crafted one of many keys
        // goes through a hash set, so decoding stays linear in its size.
        std::unordered_set<std::string_view> seen;
        if (n > kScanKeys) seen.reserve(n);
        for (uint32_t i = 0; i < n; ++i) {
            owed_ -= 2;
            uint32_t len;
            if (!count(len)) return false;
            if (len > left()) return fail("key beyond the data");
            std::string_view key(reinterpret_cast<const char*>(p_), len);
            p_ += len;
            Value v;
            if (!value(v, depth)) return false;
            const bool repeated =
                n > kScanKeys ? !seen.insert(key).second
                              : std::any_of(out.entries().begin(), out.entries().end(),
                                            [&](const auto& e) { return e.first == key; });
            if (repeated) return fail("duplicate key");
            out.add(std::string(key), std::move(v));
        }
        return true;
    }

    std::size_t left() const { return static_cast<std::size_t>(end_ - p_); }
    std::string why;

private:
    bool fail(const char* reason) {
        why = reason;
        return false;
    }
    // An array or record that announces n entries of at least `each` bytes: they must fit in the bytes left
    // beside the least that the enclosing arrays and records still need for their own remaining entries, so
    // that nested counts cannot together promise more than the data holds.
    bool claim(uint32_t n, std::size_t each) {
        if (owed_ > left() || n > (left() - owed_) / each) return false;
        owed_ += n * each;
        return true;
    }
    // LEB128 of at most 32 bits, canonical (no redundant high zero groups).
    bool count(uint32_t& out) {
        uint64_t v = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            if (p_ == end_) return fail("truncated");
            uint8_t b = *p_++;
            v |= static_cast<uint64_t>(b & 0x7F) << shift;
            if (!(b & 0x80)) {
                if (b == 0 && shift > 0) return fail("non-canonical length");
                if (v > 0xFFFFFFFFu) return fail("length out of range");
                out = static_cast<uint32_t>(v);
                return true;
            }
        }
        return fail("length too long");
    }
    bool le(uint64_t& out, int bytes) {
        if (left() < static_cast<std::size_t>(bytes)) return fail("truncated");
        out = 0;
        for (int i = 0; i < bytes; ++i) out |= static_cast<uint64_t>(p_[i]) << (8 * i);
        p_ += bytes;
        return true;
    }
    bool real(double& out) {
        uint64_t bits;
        if (!le(bits, 8)) return false;
        std::memcpy(&out, &bits, sizeof out);
        return true;
    }

    bool value(Value& out, int depth) {
        if (p_ == end_) return fail("truncated");
        uint8_t t = *p_++;
        switch (t) {
            case None:
                out = Value();
                return true;
            case Int: {
                uint64_t u;
                if (!le(u, 4)) return false;
                out = Value(static_cast<int32_t>(static_cast<uint32_t>(u)));
                return true;
            }
            case Real: {
                double d;
                if (!real(d)) return false;
                out = Value(d);
                return true;
            }
            case Text: {
                uint32_t len;
                if (!count(len)) return false;
                if (len > left()) return fail("text beyond the data");
                out = Value(std::string(reinterpret_cast<const char*>(p_), len));
                p_ += len;
                return true;
            }
            case False:
            case True:
                out = Value(t == True);
                return true;
            case DateMs: {
                double d;
                if (!real(d)) return false;
                out = Value(Date{d});
                return true;
            }
            case List: {
                if (depth + 1 > kMaxDepth) return fail("nested too deeply");
                uint32_t n;
                if (!count(n)) return false;
                if (!claim(n, 1)) return fail("array count beyond the data");  // each value takes a byte at least
                auto a = makeArray();
                a->reserve(n);
                for (uint32_t i = 0; i < n; ++i) {
                    owed_ -= 1;
                    a->emplace_back();
                    if (!value(a->back(), depth + 1)) return false;
                }
                out = Value(std::move(a));
                return true;
            }
            case Keyed: {
                auto r = makeRecord();
                if (!record(*r, depth + 1)) return false;
                out = Value(std::move(r));
                return true;
            }
            default:
                return fail("unknown tag");
        }
    }

    const unsigned char* p_;
    const unsigned char* end_;
    std::size_t owed_ = 0;  // the least bytes still needed by the entries not yet begun of open containers
};

// The blob without its checksum: a grouped flush leaves the checksum to the commit, since only the frame's
// last snapshot of a store is ever written.
void encodeUnsealed(const Record& r, std::string& out) {
    out.clear();
    out.append(kMagic, sizeof kMagic);
    out.push_back(static_cast<char>(kFormat));
    Writer(out).record(r, 0);
    if (out.size() + 4 > kMaxBlob) throw std::runtime_error("store data larger than 8 MiB");
}

void seal(std::string& blob) {
    uint32_t crc = storeBlobCrc(blob);
    for (int i = 0; i < 4; ++i) blob.push_back(static_cast<char>((crc >> (8 * i)) & 0xFF));
}

bool decodeUnsealed(std::string_view blob, Record& out, std::string& why) {
    out = Record();
    auto p = reinterpret_cast<const unsigned char*>(blob.data());
    if (blob.size() < kHeader + 1 || std::memcmp(p, kMagic, sizeof kMagic) != 0) {
        why = "not a store blob";
        return false;
    }
    if (p[sizeof kMagic] != kFormat) {
        why = "unknown format version " + std::to_string(p[sizeof kMagic]);
        return false;
    }
    Reader reader(p + kHeader, blob.size() - kHeader);
    Record r;
    if (!reader.record(r, 0)) {
        why = reader.why;
        return false;
    }
    if (reader.left() != 0) {
        why = "trailing bytes";
        return false;
    }
    out = std::move(r);
    return true;
}

// ---- SQLite, thinly wrapped -------------------------------------------------------------------------------------

// How long a write waits for another program's lock before it is put off to a later commit: a save never holds
// up a frame for longer than this.
constexpr int kBusyMs = 5;
// Start-up, before any frame, and the last commit of the run may wait longer.
constexpr int kOpeningBusyMs = 250;
constexpr int kClosingBusyMs = 2000;
constexpr int32_t kAppId = 0x54565342;  // "TVSB"
constexpr int kSchemaVersion = 1;
constexpr const char* kTable = "CREATE TABLE stores(name TEXT PRIMARY KEY NOT NULL, data BLOB NOT NULL)";

struct SqliteError : std::runtime_error {
    SqliteError(int rc, const std::string& what, int sys = 0)
        : std::runtime_error(what + " (" + std::to_string(rc) + ")"), code(rc), system(sys) {}
    int code;
    int system;  // the operating system's error number behind it, 0 when none
    bool damage() const { return (code & 0xFF) == SQLITE_NOTADB || (code & 0xFF) == SQLITE_CORRUPT; }
};

std::string failure(sqlite3* db, const std::string& what) { return what + ": " + sqlite3_errmsg(db); }

struct CloseDb {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using DbHandle = std::unique_ptr<sqlite3, CloseDb>;

class Statement {
public:
    Statement() = default;
    Statement(sqlite3* db, const char* sql) : db_(db) {
        int rc = sqlite3_prepare_v2(db, sql, -1, &s_, nullptr);
        if (rc != SQLITE_OK) throw SqliteError(sqlite3_extended_errcode(db), failure(db, sql), sqlite3_system_errno(db));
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
        SqliteError e(sqlite3_extended_errcode(db_), failure(db_, sqlite3_sql(s_)), sqlite3_system_errno(db_));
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

void exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        throw SqliteError(sqlite3_extended_errcode(db), std::string(sql) + ": " + msg, sqlite3_system_errno(db));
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

struct Damage {
    std::string why;
};

// Lock, permission and disk-space failures are the machine's, not the file's: saves wait for them to pass.
StoreStatus::Trouble troubleOf(const SqliteError& e) {
    // A file at its size limit or its owner over quota is as short of room as a full disk.
    if (e.system == ENOSPC || e.system == EFBIG || e.system == EDQUOT) return StoreStatus::Trouble::Full;
    const int code = e.code;
    switch (code & 0xFF) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return StoreStatus::Trouble::Locked;
        case SQLITE_READONLY:
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
        case SQLITE_AUTH: return StoreStatus::Trouble::ReadOnly;
        case SQLITE_FULL: return StoreStatus::Trouble::Full;
        default: break;
    }
    return StoreStatus::Trouble::Failing;
}

// Kept pending and retried at a later commit, instead of failing the flush.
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

// Makes our table in a file that has none yet.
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

// Opens the file and checks it is ours and sound. Returns the handle, or none with `damage.why` set when the
// file is damaged or foreign; throws SqliteError for every other failure (those are not the file's fault).
// `fresh`: the file holds nothing yet. `writable`: the handle can write and the file holds our table; when it
// cannot, `trouble` says why (the file is read-only, or the table could not be made).
// `alone`: the handle keeps the log's index in its own memory and the file to itself.
DbHandle openChecked(const std::string& path, int flags, Damage& damage, bool& fresh, bool& writable,
                     StoreStatus::Trouble& trouble, bool alone = false) {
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

// Every row of the stores table that can still be read, in the table's own order: a scan of the table
// itself, not of its index, that skips past pages it cannot read.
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

// Moves the file and its companions aside; returns the new name of the file.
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

}  // namespace

uint32_t storeBlobCrc(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();
    uint32_t c = 0xFFFFFFFFu;
    const auto& t = kCrc.t;
    for (; n >= 8; p += 8, n -= 8) {
        uint32_t lo = c ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
        uint32_t hi = uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16 | uint32_t(p[7]) << 24;
        c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^ t[3][hi & 0xFF] ^
            t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
    }
    for (; n; ++p, --n) c = t[0][(c ^ *p) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::string encodeStoreBlob(const Record& r) {
    std::string out;
    encodeStoreBlob(r, out);
    return out;
}

void encodeStoreBlob(const Record& r, std::string& out) {
    encodeUnsealed(r, out);
    seal(out);
}

bool decodeStoreBlob(std::string_view blob, Record& out, std::string& why) {
    out = Record();
    if (blob.size() > kMaxBlob) {
        why = "larger than 8 MiB";
        return false;
    }
    if (blob.size() < kHeader + 1 + 4 || std::memcmp(blob.data(), kMagic, sizeof kMagic) != 0) {
        why = "not a store blob";
        return false;
    }
    auto p = reinterpret_cast<const unsigned char*>(blob.data());
    std::size_t body = blob.size() - 4;
    uint32_t crc = 0;
    for (int i = 0; i < 4; ++i) crc |= static_cast<uint32_t>(p[body + i]) << (8 * i);
    if (p[sizeof kMagic] == kFormat && crc != storeBlobCrc(blob.substr(0, body))) {
        why = "checksum mismatch";
        return false;
    }
    return decodeUnsealed(blob.substr(0, body), out, why);
}

// ---- the provider -----------------------------------------------------------------------------------------------

struct SqliteStoreProvider::Db {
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
    ~Db() {
        if (!pending.empty() && !closeTried) tryCommit("closing");
        detach();
    }

    // Statements go before the connection they were made on.
    void detach() {
        for (Statement* s : {&begin, &commit, &rollback, &select, &upsert, &findCopy, &keepCopy}) *s = Statement();
        conn.reset();
        writable = hasTable = false;
    }

    void attach(DbHandle c, bool canWrite) {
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

    // Before writing: a handle that can write, on a file that holds our table.
    void makeWritable() {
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

    void write() {
        if (pending.empty()) return;
        try {
            makeWritable();
            begin.run();
            for (auto& [name, snap] : pending) {
                if (!snap.sealed) {
                    seal(snap.blob);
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

    bool tryCommit(const char* when) {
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

    // Nothing to write, but the last commit failed: whether the trouble has passed, looked at now and then, so
    // that the player is not told of a lock long gone.
    void lookAgain() {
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

    void flush(const std::string& name, const Record& data) {
        encodeUnsealed(data, scratch);  // throws before anything pending changes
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

    // What was last flushed under `name`; `damaged` when that cannot be decoded.
    Record read(const std::string& name, bool& damaged) {
        Record out;
        std::string why;
        damaged = false;
        if (auto it = pending.find(name); it != pending.end()) {
            const Snapshot& snap = it->second;
            if (snap.sealed ? decodeStoreBlob(snap.blob, out, why) : decodeUnsealed(snap.blob, out, why)) return out;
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

    // Copies unreadable bytes to a name of their own unless a copy of them is already kept.
    std::string keepAside(const std::string& name, const std::string& blob) {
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
};

namespace {

// Whether a blob's record holds one key and that is `key` (the values are not looked at).
bool holdsOnly(std::string_view blob, std::string_view key) {
    auto p = reinterpret_cast<const unsigned char*>(blob.data());
    if (blob.size() < kHeader + 2 || std::memcmp(p, kMagic, sizeof kMagic) != 0 || p[sizeof kMagic] != kFormat)
        return false;
    // The count of 1 and a key length below 128 are one byte each.
    return p[kHeader] == 1 && key.size() < 0x80 && p[kHeader + 1] == key.size() &&
           blob.size() >= kHeader + 2 + key.size() && blob.compare(kHeader + 2, key.size(), key) == 0;
}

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
            data_ = db_->read(name_, damaged_);
        }
    }
    Record& data() override {
        settle();
        return data_;
    }
    void put(const std::string& key, Value v) override {
        if (deferred_ && holdsOnly(snap_.blob, key)) {
            deferred_ = false;
            snap_ = {};
        }
        data().set(key, std::move(v));
    }
    void flush() override {
        if (!db_) throw std::runtime_error("store \"" + name_ + "\" is closed");
        settle();
        db_->flush(name_, data_);
    }
    void close() override { db_.reset(); }
    bool damaged() const override {
        settle();
        return damaged_;
    }

private:
    // Reads the snapshot copied at the opening, as the opening itself would have read it.
    void settle() const {
        if (!deferred_) return;
        deferred_ = false;
        std::string why;
        const bool ok = snap_.sealed ? decodeStoreBlob(snap_.blob, data_, why) : decodeUnsealed(snap_.blob, data_, why);
        if (!ok) {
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
    mutable bool deferred_ = false;
    mutable SqliteStoreProvider::Db::Snapshot snap_;
};

// The rows salvaged from a damaged file, one per name: the newest that decodes, else the newest. A name the
// damaged index let in twice gives its other rows names of their own.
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

}  // namespace

SqliteStoreProvider::SqliteStoreProvider(const std::string& path) : path_(path) {
    constexpr int rw = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    Damage damage;
    bool fresh = false, writable = false;
    StoreStatus::Trouble trouble = StoreStatus::Trouble::None;
    DbHandle conn;
    try {
        conn = openChecked(path, rw, damage, fresh, writable, trouble);
    } catch (const SqliteError& first) {
        // A full disk leaves no room for the log's shared index: a handle that keeps that index in its own
        // memory can still read the file (and holds it for itself until the run ends).
        debugLog("store database " + path + " cannot be read as it is (" + first.what() + "); trying it alone");
        try {
            conn = openChecked(path, rw, damage, fresh, writable, trouble, true);
        } catch (const SqliteError&) {
            throw first;
        }
        if (trouble == StoreStatus::Trouble::None) trouble = troubleOf(first);
    }
    std::vector<std::pair<std::string, std::string>> salvaged;
    if (!conn) {
        salvaged = sortOut(salvage(path));
        movedAside_ = moveAside(path);
        debugLog("store database " + path + " is damaged (" + damage.why + "): moved aside as " + movedAside_ + ", " +
                 std::to_string(salvaged.size()) + " stores copied out of it into a fresh one");
        damage = Damage();
        conn = openChecked(path, rw, damage, fresh, writable, trouble);
        if (!conn) throw std::runtime_error("cannot start a fresh store database " + path + ": " + damage.why);
    }
    db_ = std::make_shared<Db>(path, std::move(conn), writable);
    db_->status.trouble = trouble;
    db_->status.keptAs = movedAside_;
    if (salvaged.empty()) return;
    for (auto& [name, blob] : salvaged) {
        if (name.find(".damaged-") == std::string::npos) db_->status.recovered.push_back(name);
        db_->pending[name] = Db::Snapshot{std::move(blob), true};
    }
    db_->tryCommit("of the salvaged stores");
}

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
    return commitPending();
}

bool SqliteStoreProvider::commitPending() {
    if (!db_->pending.empty()) return db_->tryCommit("at the frame's end");
    db_->lookAgain();
    return true;
}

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
