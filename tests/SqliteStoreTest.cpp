// The on-disk store: exact round-trips, grouping per frame, crashes, damaged files and blobs, write failures.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <thread>

#include "platform/DebugLog.h"
#include "platform/SqliteStore.h"

using namespace tv;
namespace fs = std::filesystem;

namespace {

// A raw connection for looking at the file from outside the provider.
struct Raw {
    sqlite3* db = nullptr;
    explicit Raw(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            throw std::runtime_error("raw open");
        sqlite3_busy_timeout(db, 2000);
    }
    ~Raw() { sqlite3_close_v2(db); }
    void exec(const std::string& sql) {
        char* err = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            std::string m = err ? err : "?";
            sqlite3_free(err);
            throw std::runtime_error(sql + ": " + m);
        }
    }
    // The first column of the first row, as bytes; empty when no row.
    std::string one(const std::string& sql, const std::string& bind = {}) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) throw std::runtime_error(sql);
        if (!bind.empty()) sqlite3_bind_text(s, 1, bind.data(), static_cast<int>(bind.size()), SQLITE_TRANSIENT);
        std::string out;
        if (sqlite3_step(s) == SQLITE_ROW) {
            auto p = static_cast<const char*>(sqlite3_column_blob(s, 0));
            if (p) out.assign(p, static_cast<std::size_t>(sqlite3_column_bytes(s, 0)));
        }
        sqlite3_finalize(s);
        return out;
    }
    void put(const std::string& name, const std::string& bytes, bool asText = false) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO stores(name, data) VALUES(?1, ?2)", -1, &s, nullptr);
        sqlite3_bind_text(s, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        if (asText)
            sqlite3_bind_text(s, 2, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        else
            sqlite3_bind_blob(s, 2, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        int rc = sqlite3_step(s);
        sqlite3_finalize(s);
        if (rc != SQLITE_DONE) throw std::runtime_error("raw put");
    }
    int count(const std::string& sql) { return std::atoi(one(sql).c_str()); }
};

struct TempDir {
    std::string path;
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "tvstore-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
        path = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

struct SqliteStoreTest : ::testing::Test {
    TempDir dir;
    std::string db = dir.path + "/saves.db";
    std::vector<std::string> log;
    void SetUp() override {
        setDebugLogSink([this](const std::string& l) { log.push_back(l); });
    }
    void TearDown() override { setDebugLogSink(nullptr); }
    bool logged(const std::string& part) const {
        for (const auto& l : log)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
};

uint64_t bits(double d) {
    uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

Record counterRecord(int32_t n) {
    Record r;
    r.set("counter", n);
    return r;
}

int32_t counterIn(StoreProvider& p, const std::string& name) {
    Value v = p.open(name)->data().get("counter");
    return v.asInt() ? *v.asInt() : -1;
}

void flushCounter(StoreProvider& p, const std::string& name, int32_t n) {
    auto s = p.open(name);
    s->data() = counterRecord(n);
    s->flush();
    s->close();
}

// Every kind of value, in a key order that is not sorted.
Record everyType() {
    Record item;
    item.set("name", "Worn Sword");
    item.set("count", int32_t(3));
    Record r;
    r.set("zeta", "first key");
    r.set("mname", "Ærinsdóttir \xF0\x9F\x97\xA1");  // UTF-8, a 4-byte sequence included
    r.set("empty", "");
    r.set("nul", std::string("a\0b", 3));
    r.set("level", int32_t(85));
    r.set("min", std::numeric_limits<int32_t>::min());
    r.set("max", std::numeric_limits<int32_t>::max());
    r.set("tenth", 0.1);
    r.set("whole", 3.0);
    r.set("negzero", -0.0);
    r.set("tiny", std::numeric_limits<double>::denorm_min());
    r.set("huge", -std::numeric_limits<double>::infinity());
    r.set("yes", true);
    r.set("no", false);
    r.set("hReset", Date{1700000000123.5});
    r.set("unset", Value());
    r.set("achs", makeArray(Array(108, Value(false))));
    r.set("mixed", makeArray({Value(int32_t(1)), Value(1.0), Value("1"), Value(), Value(makeArray()),
                              Value(std::make_shared<Record>(item))}));
    r.set("nested", makeArray({Value(makeArray({Value(makeArray({Value(int32_t(7))}))}))}));
    r.set("LE", std::make_shared<Record>(item));
    r.set("emptyRec", makeRecord());
    r.set("a", int32_t(0));
    return r;
}

}  // namespace

TEST_F(SqliteStoreTest, EveryTypeRoundTripsExactlyAcrossProviders) {
    Record want = everyType();
    {
        SqliteStoreProvider p(db);
        auto s = p.open("char1");
        EXPECT_FALSE(s->damaged());
        EXPECT_TRUE(s->data().entries().empty());
        s->data() = deepCopy(want);
        s->data().set("nan", std::numeric_limits<double>::quiet_NaN());
        s->flush();
        s->close();
    }
    SqliteStoreProvider p(db);
    auto s = p.open("char1");
    Record& got = s->data();
    ASSERT_EQ(got.entries().size(), want.entries().size() + 1);
    for (std::size_t i = 0; i < want.entries().size(); ++i) {
        EXPECT_EQ(got.entries()[i].first, want.entries()[i].first);  // key order kept
        EXPECT_EQ(got.entries()[i].second, want.entries()[i].second) << want.entries()[i].first;
    }
    // Types and bits that equality alone would not show.
    EXPECT_TRUE(got.get("whole").isReal());
    EXPECT_TRUE(got.get("level").isInt());
    EXPECT_EQ(bits(*got.get("tenth").asReal()), bits(0.1));
    EXPECT_TRUE(std::signbit(*got.get("negzero").asReal()));
    EXPECT_EQ(bits(*got.get("nan").asReal()), bits(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(got.get("nul").asText()->size(), 3u);
    // Set to none and absent are two things.
    EXPECT_TRUE(got.has("unset"));
    EXPECT_TRUE(got.get("unset").isNone());
    EXPECT_FALSE(got.has("RE"));
    auto mixed = got.get("mixed").array();
    EXPECT_TRUE((*mixed)[0].isInt());
    EXPECT_TRUE((*mixed)[1].isReal());
    EXPECT_TRUE((*mixed)[3].isNone());
    // Another name is another store.
    EXPECT_TRUE(p.open("char2")->data().entries().empty());
}

TEST_F(SqliteStoreTest, OpenReadsTheLastFlushOnlyAndHandlesAreIndependent) {
    SqliteStoreProvider p(db);
    auto a = p.open("names");
    a->data().set("name1", "Ysolde");
    a->flush();
    a->data().set("name1", "changed, never flushed");
    a->data().set("name2", "also never flushed");

    auto b = p.open("names");
    EXPECT_EQ(*b->data().get("name1").asText(), "Ysolde");
    EXPECT_FALSE(b->data().has("name2"));
    b->data().set("name3", "b's own");
    EXPECT_FALSE(a->data().has("name3"));

    // A handle keeps its data after close but can no longer write.
    a->close();
    EXPECT_EQ(*a->data().get("name2").asText(), "also never flushed");
    EXPECT_THROW(a->flush(), std::runtime_error);
    b->flush();
    b->close();
    auto c = p.open("names");
    EXPECT_EQ(c->data(), b->data());
}

// put() sets one key as data().set() does: a store read lazily (the memory store, or the on-disk store's
// snapshot of a store flushed earlier in the frame) keeps its other keys and their order, and a handle opened
// before a later flush still reads what was flushed when it opened.
TEST_F(SqliteStoreTest, PutSetsOneKeyAndKeepsTheRest) {
    SqliteStoreProvider disk(db);
    MemoryStoreProvider memory;
    struct Case {
        const char* what;
        StoreProvider* p;
        bool grouped;
    };
    const Case cases[] = {{"memory", &memory, false}, {"disk", &disk, false}, {"disk, in a frame", &disk, true}};
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::string one = "one" + std::to_string(n), two = "two" + std::to_string(n);
        ++n;
        if (k.grouped) disk.beginFrame();
        auto w = k.p->open(two);
        w->data().set("a", int32_t{1});
        w->data().set("char", "old");
        w->data().set("z", true);
        w->flush();
        auto only = k.p->open(one);
        only->data().set("char", "old");
        only->flush();

        auto before = k.p->open(two);  // opened before the next flush
        auto h = k.p->open(two);
        h->put("char", int32_t{7});
        h->flush();
        auto o = k.p->open(one);
        o->put("char", "new");
        o->flush();

        Record want;
        want.set("a", int32_t{1});
        want.set("char", int32_t{7});
        want.set("z", true);
        EXPECT_EQ(k.p->open(two)->data(), want);
        Record alone;
        alone.set("char", "new");
        EXPECT_EQ(k.p->open(one)->data(), alone);
        EXPECT_EQ(*before->data().get("char").asText(), "old");
        EXPECT_FALSE(before->damaged());
        if (k.grouped) {
            EXPECT_TRUE(disk.endFrame());
        }
    }
    // What the frame committed is on disk.
    SqliteStoreProvider again(db);
    EXPECT_EQ(*again.open("one2")->data().get("char").asText(), "new");
    EXPECT_EQ(again.open("two2")->data().entries().size(), 3u);
}

TEST_F(SqliteStoreTest, ChangesNotFlushedAreGoneAfterTheProviderIsDropped) {
    {
        SqliteStoreProvider p(db);
        flushCounter(p, "char1", 1);
        auto s = p.open("char1");
        s->data().set("counter", int32_t(2));  // the app goes away before the next save's flush
        auto t = p.open("char2");
        t->data().set("counter", int32_t(9));
    }
    SqliteStoreProvider p(db);
    EXPECT_EQ(counterIn(p, "char1"), 1);
    EXPECT_EQ(counterIn(p, "char2"), -1);
}

TEST_F(SqliteStoreTest, GroupedFlushesReachTheDiskAtTheFramesEnd) {
    SqliteStoreProvider p(db);
    flushCounter(p, "char1", 1);
    Raw outside(db);
    auto onDisk = [&](const std::string& name) {
        Record r;
        std::string why;
        std::string blob = outside.one("SELECT data FROM stores WHERE name = ?1", name);
        if (blob.empty() || !decodeStoreBlob(blob, r, why)) return int32_t(-1);
        return *r.get("counter").asInt();
    };
    EXPECT_EQ(onDisk("char1"), 1);

    p.beginFrame();
    for (int32_t n = 2; n <= 1000; ++n) flushCounter(p, "char1", n);
    flushCounter(p, "charb1", 7);
    EXPECT_EQ(p.pendingCount(), 2u);
    EXPECT_EQ(onDisk("char1"), 1);  // the frame is not over
    EXPECT_EQ(onDisk("charb1"), -1);
    EXPECT_EQ(counterIn(p, "char1"), 1000);  // but open reads the last flush
    EXPECT_TRUE(p.endFrame());
    EXPECT_EQ(p.pendingCount(), 0u);
    EXPECT_EQ(onDisk("char1"), 1000);
    EXPECT_EQ(onDisk("charb1"), 7);

    // Outside a frame each flush is on disk when it returns.
    EXPECT_FALSE(p.grouping());
    flushCounter(p, "char1", 1001);
    EXPECT_EQ(onDisk("char1"), 1001);
}

TEST_F(SqliteStoreTest, AKilledFrameLeavesTheLastFinishedFrame) {
    {
        SqliteStoreProvider p(db);
        flushCounter(p, "char1", 1);
    }
    auto child = [&](bool finishFrame) {
        pid_t pid = fork();
        if (pid == 0) {
            SqliteStoreProvider p(db);
            p.beginFrame();
            flushCounter(p, "char1", 2);
            if (finishFrame) p.endFrame();
            _exit(0);  // no destructors: as if the process died here
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    ASSERT_TRUE(child(false));
    EXPECT_EQ(counterIn(*std::make_unique<SqliteStoreProvider>(db), "char1"), 1);
    ASSERT_TRUE(child(true));
    EXPECT_EQ(counterIn(*std::make_unique<SqliteStoreProvider>(db), "char1"), 2);
}

TEST_F(SqliteStoreTest, DamagedOrForeignFilesAreMovedAsideAndAFreshOneStarts) {
    auto writeFile = [&](const std::string& bytes) { std::ofstream(db, std::ios::binary) << bytes; };
    struct Case {
        const char* what;
        std::function<void()> make;
    };
    std::vector<Case> cases = {
        {"not a database", [&] { writeFile("these are not the bytes of a database\n"); }},
        {"a database header over garbage",
         [&] { writeFile(std::string("SQLite format 3\0", 16) + std::string(4000, '\x5A')); }},
        {"another schema",
         [&] {
             Raw r(db);
             r.exec("CREATE TABLE scores(player TEXT, points INTEGER)");
         }},
        {"our table without our mark",
         [&] {
             Raw r(db);
             r.exec("CREATE TABLE stores(name TEXT PRIMARY KEY NOT NULL, data BLOB NOT NULL)");
         }},
        {"truncated",
         [&] {
             {
                 SqliteStoreProvider p(db);
                 for (int i = 1; i <= 10; ++i) {
                     auto s = p.open("char" + std::to_string(i));
                     s->data().set("bulk", std::string(20000, static_cast<char>('a' + i)));
                     s->flush();
                 }
             }
             fs::resize_file(db, fs::file_size(db) / 2);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& e : fs::directory_iterator(dir.path)) fs::remove_all(e.path());
        log.clear();
        c.make();
        std::ofstream(db + "-wal", std::ios::binary) << "stale wal";  // must not be applied to the fresh file
        auto before = fs::file_size(db);
        SqliteStoreProvider p(db);
        ASSERT_FALSE(p.movedAside().empty());
        EXPECT_EQ(p.movedAside().rfind(db + ".damaged-", 0), 0u);
        EXPECT_EQ(fs::file_size(p.movedAside()), before);  // kept as it was
        EXPECT_TRUE(fs::exists(p.movedAside() + "-wal"));
        EXPECT_TRUE(logged("damaged"));
        // (What a file cut short still holds is recovered: see the test of truncated files.)
        if (std::string(c.what) != "truncated") {
            EXPECT_TRUE(p.open("char1")->data().entries().empty());
        }
        flushCounter(p, "char1", 5);
        EXPECT_EQ(counterIn(p, "char1"), 5);
    }
}

TEST_F(SqliteStoreTest, ADamagedPageOfTheTableLosesOnlyTheRowsOnIt) {
    auto bulk = [](int i) { return std::string(1500, static_cast<char>('a' + i % 26)); };
    {
        SqliteStoreProvider p(db);
        for (int i = 1; i <= 40; ++i) {
            auto s = p.open("store" + std::to_string(i));
            s->data().set("bulk", bulk(i));
            s->flush();
        }
    }
    {
        // The page that holds store20's bytes gets a page type that no page has.
        std::fstream f(db, std::ios::in | std::ios::out | std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        std::size_t at = all.find(bulk(20).substr(0, 100));
        ASSERT_NE(at, std::string::npos);
        ASSERT_GT(at, 4096u);
        f.seekp(static_cast<std::streamoff>(at / 4096 * 4096));
        f.put('\x01');
    }
    SqliteStoreProvider p(db);
    ASSERT_FALSE(p.movedAside().empty());
    EXPECT_TRUE(p.open("store20")->data().entries().empty());
    int kept = 0;
    for (int i = 1; i <= 40; ++i) {
        Value v = p.open("store" + std::to_string(i))->data().get("bulk");
        if (v.isNone()) continue;
        ++kept;
        EXPECT_EQ(v, Value(bulk(i))) << i;
    }
    EXPECT_EQ(static_cast<std::size_t>(kept), p.status().recovered.size());
    EXPECT_GE(kept, 30);  // a page holds a few rows; the scan goes on past it
}

TEST_F(SqliteStoreTest, AnEmptyOrMissingFileIsSimplyNew) {
    std::ofstream(db, std::ios::binary).flush();
    {
        SqliteStoreProvider p(db);
        EXPECT_TRUE(p.movedAside().empty());
        flushCounter(p, "mail", 3);
    }
    SqliteStoreProvider p(db);
    EXPECT_TRUE(p.movedAside().empty());
    EXPECT_EQ(counterIn(p, "mail"), 3);
    EXPECT_TRUE(log.empty());
    EXPECT_THROW(SqliteStoreProvider(dir.path + "/no/such/folder/saves.db"), std::runtime_error);
}

TEST_F(SqliteStoreTest, UnreadableBlobsReadAsEmptyAreLoggedAndKeptAside) {
    std::string good = encodeStoreBlob(everyType());
    std::string wrongCrc = good;
    wrongCrc[10] ^= 0x01;
    std::string newerFormat = good;
    newerFormat[4] = 2;
    struct Case {
        const char* what;
        std::string bytes;
        bool asText;
    };
    std::vector<Case> cases = {
        {"garbage", "\x01\x02\x03 garbage", false},
        {"truncated", good.substr(0, good.size() / 2), false},
        {"checksum", wrongCrc, false},
        {"format version", newerFormat, false},
        {"empty", "", false},
        {"stored as text", "TVSR text", true},
        {"larger than 8 MiB", encodeStoreBlob(everyType()).substr(0, 5) + std::string(8u << 20, '\0'), false},
    };
    {
        SqliteStoreProvider p(db);  // makes the schema
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        {
            Raw r(db);
            r.exec("DELETE FROM stores");
            r.put("char4", c.bytes, c.asText);
        }
        SqliteStoreProvider p(db);
        auto s = p.open("char4");
        EXPECT_TRUE(s->damaged());
        EXPECT_TRUE(s->data().entries().empty());
        EXPECT_TRUE(logged("\"char4\"") && logged("unreadable"));
        p.open("char4");  // a second look keeps no second copy
        {
            Raw r(db);
            EXPECT_EQ(r.count("SELECT count(*) FROM stores WHERE name LIKE 'char4.damaged-%'"), 1);
            EXPECT_EQ(r.one("SELECT data FROM stores WHERE name LIKE 'char4.damaged-%'"), c.bytes);
        }
        // The game can go on: its next save replaces the unreadable record, the copy stays.
        s->data().set("counter", int32_t(1));
        s->flush();
        EXPECT_FALSE(p.open("char4")->damaged());
        EXPECT_EQ(counterIn(p, "char4"), 1);
        Raw r(db);
        EXPECT_EQ(r.count("SELECT count(*) FROM stores WHERE name LIKE 'char4.damaged-%'"), 1);
    }
}

TEST_F(SqliteStoreTest, DecodingIsStrictUnderRandomAndTruncatedInput) {
    std::mt19937_64 rng(20240607);
    std::string good = encodeStoreBlob(everyType());
    Record out;
    std::string why;
    ASSERT_TRUE(decodeStoreBlob(good, out, why)) << why;
    EXPECT_EQ(out, everyType());

    EXPECT_EQ(storeBlobCrc("123456789"), 0xCBF43926u);  // the standard check value of CRC-32
    EXPECT_EQ(storeBlobCrc(""), 0u);
    // Every cut of a good blob fails.
    for (std::size_t n = 0; n < good.size(); ++n) {
        EXPECT_FALSE(decodeStoreBlob(std::string_view(good).substr(0, n), out, why)) << n;
        EXPECT_TRUE(out.entries().empty());
    }
    // Trailing bytes fail too.
    EXPECT_FALSE(decodeStoreBlob(good + "x", out, why));

    auto seal = [](std::string body) {
        uint32_t crc = storeBlobCrc(body);
        for (int i = 0; i < 4; ++i) body.push_back(static_cast<char>((crc >> (8 * i)) & 0xFF));
        return body;
    };
    std::string body = good.substr(0, good.size() - 4);
    // Mutated bodies with a fitting checksum reach the parser: each is refused, or is exactly what the writer
    // makes of what it read.
    int accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string m = body;
        int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            std::size_t at = 5 + rng() % (m.size() - 5);
            switch (rng() % 4) {
                case 0:
                    m[at] = static_cast<char>(rng());
                    break;
                case 1:
                    m[at] ^= static_cast<char>(1u << (rng() % 8));
                    break;
                case 2:
                    m.erase(at, 1 + rng() % 8);
                    break;
                default:
                    m.insert(at, 1, static_cast<char>(rng()));
                    break;
            }
            if (m.size() <= 5) m = body;
        }
        std::string blob = seal(m);
        if (decodeStoreBlob(blob, out, why)) {
            ++accepted;
            EXPECT_EQ(encodeStoreBlob(out), blob);
        } else {
            EXPECT_TRUE(out.entries().empty());
        }
    }
    EXPECT_GT(accepted, 0);
    // Random bytes behind a good header.
    for (int round = 0; round < 5000; ++round) {
        std::string m = "TVSR\x01";
        std::size_t n = rng() % 64;
        for (std::size_t i = 0; i < n; ++i) m.push_back(static_cast<char>(rng() % 12));  // tags mostly
        std::string blob = seal(m);
        if (decodeStoreBlob(blob, out, why)) {
            EXPECT_EQ(encodeStoreBlob(out), blob);
        }
    }
    // Absurd counts and depths fail at once, without allocating or recursing on them.
    for (std::string absurd :
         {std::string("TVSR\x01\x01\x01k\x07\xFF\xFF\xFF\xFF\x0F", 14), std::string("TVSR\x01\xFF\xFF\xFF\xFF\x0F", 10),
          std::string("TVSR\x01\x01\x01k\x03\xFF\xFF\xFF\xFF\x0F", 14),
          std::string("TVSR\x01\x80\x80\x80\x80\x80\x01", 11), std::string("TVSR\x01\x81\x00", 7)}) {
        EXPECT_FALSE(decodeStoreBlob(seal(absurd), out, why));
    }
    std::string deep = "TVSR\x01\x01\x01k";
    for (int i = 0; i < 100000; ++i) deep += "\x07\x01";
    deep += '\x00';
    EXPECT_FALSE(decodeStoreBlob(seal(deep), out, why));
    EXPECT_EQ(why, "nested too deeply");
}

// Crafted blobs: many keys, counts that only fit one at a time, and sheer size.
TEST_F(SqliteStoreTest, DecodingChecksCountsTogetherRefusesRepeatsAndCapsTheSize) {
    auto leb = [](uint32_t n) {
        std::string s;
        for (; n >= 0x80; n >>= 7) s.push_back(static_cast<char>((n & 0x7F) | 0x80));
        s.push_back(static_cast<char>(n));
        return s;
    };
    auto seal = [](std::string body) {
        uint32_t crc = storeBlobCrc(body);
        for (int i = 0; i < 4; ++i) body.push_back(static_cast<char>((crc >> (8 * i)) & 0xFF));
        return body;
    };
    Record out;
    std::string why;

    // A record of far more keys than any save holds reads back whole, in its order.
    Record many;
    for (int i = 0; i < 60000; ++i) many.add("k" + std::to_string((i * 7919) % 60000), int32_t(i));  // distinct
    std::string blob = encodeStoreBlob(many);
    ASSERT_TRUE(decodeStoreBlob(blob, out, why)) << why;
    EXPECT_EQ(out, many);

    // A repeated key is refused in a small record and in a large one, wherever it stands.
    auto withKeys = [&](const std::vector<std::string>& keys) {
        std::string b = "TVSR\x01" + leb(static_cast<uint32_t>(keys.size()));
        for (const auto& k : keys) b += leb(static_cast<uint32_t>(k.size())) + k + '\x00';
        return seal(b);
    };
    std::vector<std::string> large;
    for (int i = 0; i < 1000; ++i) large.push_back("key" + std::to_string(i));
    std::vector<std::string> largeRepeated = large;
    largeRepeated.push_back("key0");
    struct Case {
        const char* what;
        std::string blob;
        const char* why;  // empty: accepted
    } cases[] = {
        {"small, distinct", withKeys({"a", "b", "ab"}), ""},
        {"small, repeated", withKeys({"a", "b", "a"}), "duplicate key"},
        {"large, distinct", withKeys(large), ""},
        {"large, last repeats the first", withKeys(largeRepeated), "duplicate key"},
        // Each array alone fits the bytes left, the two together cannot: the outer one still needs a byte for
        // each of its other values.
        {"nested array counts", seal("TVSR\x01\x01\x01k\x07" + leb(40) + "\x07" + leb(30) + std::string(38, '\0')),
         "array count beyond the data"},
        {"a record inside an array", seal("TVSR\x01\x01\x01k\x07" + leb(20) + "\x08" + leb(8) + std::string(19, '\0')),
         "record count beyond the data"},
        {"nested counts that fit", seal("TVSR\x01\x01\x01k\x07" + leb(2) + "\x07" + leb(3) + std::string(4, '\0')), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool ok = decodeStoreBlob(c.blob, out, why);
        if (*c.why) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(why, c.why);
            EXPECT_TRUE(out.entries().empty());
        } else {
            ASSERT_TRUE(ok) << why;
            EXPECT_EQ(encodeStoreBlob(out), c.blob);
        }
    }

    // The size cap: what fits is stored and read back; one byte more is refused both ways.
    std::string frame = encodeStoreBlob(Record());  // header, no key, checksum
    const std::size_t room = (8u << 20) - frame.size() - 1 - 1 - 4;  // key length, tag, text length
    Record fits;
    fits.set("", std::string(room, 'x'));
    blob = encodeStoreBlob(fits);
    EXPECT_EQ(blob.size(), 8u << 20);
    ASSERT_TRUE(decodeStoreBlob(blob, out, why)) << why;
    EXPECT_EQ(out, fits);
    Record over;
    over.set("", std::string(room + 1, 'x'));
    EXPECT_THROW(encodeStoreBlob(over), std::runtime_error);
    std::string big = seal(std::string("TVSR\x01\x01\x00\x03", 8) + leb(static_cast<uint32_t>(room + 1)) + std::string(room + 1, 'x'));
    EXPECT_FALSE(decodeStoreBlob(big, out, why));
    EXPECT_EQ(why, "larger than 8 MiB");
}

TEST_F(SqliteStoreTest, DataThatCannotBeStoredThrowsAndKeepsWhatWasThere) {
    SqliteStoreProvider p(db);
    flushCounter(p, "char1", 1);
    auto s = p.open("char1");
    // Nested far deeper than any save, and a cycle.
    auto deep = makeArray();
    auto at = deep;
    for (int i = 0; i < 200; ++i) {
        auto next = makeArray();
        at->push_back(Value(next));
        at = next;
    }
    s->data().set("deep", deep);
    EXPECT_THROW(s->flush(), std::runtime_error);
    auto cycle = makeArray();
    cycle->push_back(Value(cycle));
    s->data().set("deep", cycle);
    EXPECT_THROW(s->flush(), std::runtime_error);
    cycle->clear();
    EXPECT_EQ(p.pendingCount(), 0u);
    EXPECT_EQ(counterIn(p, "char1"), 1);
}

TEST_F(SqliteStoreTest, ALockedDatabaseKeepsTheNewestFlushesAndWritesThemOnceItIsFree) {
    SqliteStoreProvider p(db);
    flushCounter(p, "char1", 1);
    Raw other(db);
    other.exec("BEGIN IMMEDIATE");  // another program holds the write lock
    auto onDisk = [&] { return counterIn(*std::make_unique<SqliteStoreProvider>(db), "char1"); };

    // Outside a frame: the flush does not wait for the lock, nor fail; the data waits for a later commit.
    log.clear();
    auto s = p.open("char1");
    s->data().set("counter", int32_t(2));
    EXPECT_NO_THROW(s->flush());
    EXPECT_EQ(p.pendingCount(), 1u);
    EXPECT_EQ(p.status().trouble, StoreStatus::Trouble::Locked);
    EXPECT_EQ(counterIn(p, "char1"), 2);
    EXPECT_EQ(onDisk(), 1);

    // A catch-up frame of a thousand saves, and a second one: the saves are grouped as in any frame (they
    // do not turn into a commit each), each frame's end tries once, and the lock is logged once.
    for (int frame = 0; frame < 2; ++frame) {
        p.beginFrame();
        for (int32_t n = 3; n <= 1000; ++n) flushCounter(p, "char1", n + frame * 1000);
        flushCounter(p, "charb1", 7 + frame);
        EXPECT_EQ(p.pendingCount(), 2u);
        EXPECT_FALSE(p.endFrame());
    }
    EXPECT_EQ(log.size(), 1u);
    EXPECT_TRUE(logged("kept pending"));
    EXPECT_EQ(onDisk(), 1);

    // The lock is let go: the next frame's end writes the newest of each store.
    other.exec("ROLLBACK");
    p.beginFrame();
    EXPECT_TRUE(p.endFrame());
    EXPECT_EQ(p.pendingCount(), 0u);
    EXPECT_EQ(p.status().trouble, StoreStatus::Trouble::None);
    EXPECT_EQ(onDisk(), 2000);
    EXPECT_EQ(counterIn(*std::make_unique<SqliteStoreProvider>(db), "charb1"), 8);

    // A lock that comes and goes while nothing is saved is seen gone without a save.
    other.exec("BEGIN IMMEDIATE");
    SqliteStoreProvider q(db);
    EXPECT_EQ(q.status().trouble, StoreStatus::Trouble::Locked);  // seen at start-up
    other.exec("ROLLBACK");
    for (int frame = 0; frame < 30; ++frame) q.endFrame();
    EXPECT_EQ(q.status().trouble, StoreStatus::Trouble::None);
}

TEST_F(SqliteStoreTest, AFullDiskMakesTheFlushThrowAndCorruptsNothing) {
    {
        SqliteStoreProvider p(db);
        flushCounter(p, "char1", 1);
    }
    pid_t pid = fork();
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        SqliteStoreProvider p(db);
        rlimit lim{};
        getrlimit(RLIMIT_FSIZE, &lim);
        const rlim_t room = lim.rlim_cur;
        lim.rlim_cur = fs::file_size(db) + 8192;  // room for the WAL's first frames only
        setrlimit(RLIMIT_FSIZE, &lim);
        auto s = p.open("char1");
        s->data().set("counter", int32_t(2));
        s->data().set("bulk", std::string(4 << 20, 'x'));
        try {
            s->flush();
            _exit(1);
        } catch (const std::runtime_error&) {
        }
        if (p.status().trouble != StoreStatus::Trouble::Full) _exit(2);
        // Within a frame, every flush now fails as the last commit did, so that each save sees the failure
        // itself, and the frame's end tries again.
        p.beginFrame();
        try {
            s->flush();
            _exit(3);
        } catch (const std::runtime_error&) {
        }
        if (p.endFrame()) _exit(6);
        // Room again: the next frame's saves still see the failure, its end writes, and grouping is back.
        lim.rlim_cur = room;
        setrlimit(RLIMIT_FSIZE, &lim);
        p.beginFrame();
        s->data().set("bulk", "");
        s->data().set("counter", int32_t(3));
        try {
            s->flush();
            _exit(7);
        } catch (const std::runtime_error&) {
        }
        if (!p.endFrame() || p.pendingCount() != 0 || p.status().trouble != StoreStatus::Trouble::None) _exit(4);
        p.beginFrame();
        s->data().set("counter", int32_t(4));
        s->flush();
        if (p.pendingCount() != 1) _exit(5);
        // The process ends without committing the frame: the disk holds the last write.
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "step that failed";
    {
        Raw r(db);
        EXPECT_EQ(r.one("PRAGMA integrity_check"), "ok");
    }
    SqliteStoreProvider p(db);
    EXPECT_TRUE(p.movedAside().empty());
    EXPECT_EQ(counterIn(p, "char1"), 3);
}

namespace {

// The save point n: its content follows from n, and "check" sums it, so a mix of two save points shows.
Record savePoint(int32_t n) {
    Record r;
    r.set("counter", n);
    r.set("mname", std::string(1 + n % 12, static_cast<char>('a' + n % 26)));
    auto achs = makeArray();
    for (int i = 0; i < 108; ++i) achs->emplace_back((n + i) % 3 == 0);
    r.set("achs", achs);
    auto items = makeArray();
    for (int i = 0; i < n % 10; ++i) {
        auto it = makeRecord();
        it->set("id", int32_t(n * 10 + i));
        it->set("text", std::string(static_cast<std::size_t>(50 + (n * 37 + i) % 400), 'z'));
        items->push_back(Value(it));
    }
    r.set("cItems", items);
    r.set("played", n * 0.1);
    r.set("check", int32_t(n * 7 + n % 10 + 108));
    return r;
}

}  // namespace

TEST_F(SqliteStoreTest, KilledAtRandomPointsTheDatabaseHoldsAWholeSavePoint) {
    std::mt19937 rng(7);
    int32_t maxSeen = 0;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        unsigned seed = static_cast<unsigned>(rng());
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            std::mt19937 r(seed);
            SqliteStoreProvider p(db);
            int32_t n = counterIn(p, "char1");
            if (n < 0) n = 0;
            for (;;) {
                bool grouped = r() % 4 != 0;
                if (grouped) p.beginFrame();
                int saves = 1 + static_cast<int>(r() % 40);
                for (int k = 0; k < saves; ++k) {
                    ++n;
                    for (const char* name : {"char1", "charb1"}) {
                        auto s = p.open(name);
                        s->data().set("char", std::make_shared<Record>(savePoint(n)));
                        s->data().set("counter", n);
                        s->flush();
                        s->close();
                    }
                    if (!grouped && write(fds[1], &n, sizeof n) != sizeof n) _exit(3);
                }
                if (grouped) {
                    if (!p.endFrame()) _exit(2);
                    if (write(fds[1], &n, sizeof n) != sizeof n) _exit(3);
                }
            }
        }
        close(fds[1]);
        // Wait for the burst to be under way, then kill it at a random moment, reading the reports meanwhile.
        int32_t committed = 0;
        auto drain = [&](int timeoutMs) {
            pollfd pfd{fds[0], POLLIN, 0};
            while (poll(&pfd, 1, timeoutMs) > 0) {
                int32_t v;
                if (read(fds[0], &v, sizeof v) != sizeof v) return;
                committed = v;
                timeoutMs = 0;
            }
        };
        drain(20000);
        auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(rng() % 80000);
        while (std::chrono::steady_clock::now() < until) drain(1);
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself: " << WEXITSTATUS(status);
        drain(100);
        close(fds[0]);
        ASSERT_GT(committed, 0);
        {
            Raw r(db);
            EXPECT_EQ(r.one("PRAGMA integrity_check"), "ok");
        }
        SqliteStoreProvider p(db);
        EXPECT_TRUE(p.movedAside().empty());
        for (const char* name : {"char1", "charb1"}) {
            auto s = p.open(name);
            ASSERT_FALSE(s->damaged());
            int32_t n = *s->data().get("counter").asInt();
            EXPECT_GE(n, committed) << name;  // never older than the last finished frame
            auto rec = s->data().get("char").record();
            ASSERT_TRUE(rec);
            EXPECT_EQ(*rec, savePoint(n)) << name;
            maxSeen = std::max(maxSeen, n);
        }
    }
    EXPECT_GT(maxSeen, 20);
    EXPECT_TRUE(log.empty()) << log.front();
}

TEST(StorePath, InTheUserDataFolderUnlessTheEnvironmentSaysOtherwise) {
    const char* saved = std::getenv("TOLVAREN_DB");
    std::string keep = saved ? saved : "";
    unsetenv("TOLVAREN_DB");
    EXPECT_EQ(defaultStorePath("/home/u/.local/share/tolvaren/"), "/home/u/.local/share/tolvaren/saves.db");
    EXPECT_EQ(defaultStorePath("/data"), "/data/saves.db");
    EXPECT_EQ(defaultStorePath("C:\\Users\\u\\Tolvaren\\"), "C:\\Users\\u\\Tolvaren\\saves.db");
    EXPECT_EQ(defaultStorePath(""), "saves.db");
    setenv("TOLVAREN_DB", "", 1);
    EXPECT_EQ(defaultStorePath("/data/"), "/data/saves.db");
    setenv("TOLVAREN_DB", "/tmp/elsewhere.db", 1);
    EXPECT_EQ(defaultStorePath("/data/"), "/tmp/elsewhere.db");
    if (saved)
        setenv("TOLVAREN_DB", keep.c_str(), 1);
    else
        unsetenv("TOLVAREN_DB");
}
