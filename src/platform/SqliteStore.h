#pragma once
// The on-disk store: every named store ("names", "char1".."char10", "charb1".."charb10", "mail", any other name)
// in one SQLite database file, each as one row holding its whole keyed data object as a tagged binary blob.
//
//   tv::SqliteStoreProvider stores(tv::defaultStorePath(prefPath));   // prefPath: the user data folder
//   ...each frame of the app:
//   stores.beginFrame();
//   ...events and the frame handler: the game opens, flushes and closes stores...
//   stores.endFrame();                                               // the frame's flushes reach the disk
//   ...and at the end of the run (the Exit button saves just before it) endFrame() runs once more, or the
//   provider is destroyed, which commits what is pending.
//
// Used from the game's one thread. Semantics are those of Store.h: open(name) reads what was last flushed
// (an empty record when nothing was); data() changes reach storage only on flush(), as one whole; close()
// releases the handle (data() stays readable, a flush after close throws). Two handles on one name are
// independent copies. Handles may outlive the provider; they keep the connection open.
//
// What is on disk after a crash. The database runs in WAL mode with synchronous=NORMAL. Every write is one
// transaction that replaces whole blobs, so for every store the file holds the whole object of exactly one
// flush, never part of one or a mix of two. NORMAL does not sync the WAL at each commit: when the app
// crashes or is killed nothing committed is lost; after a power cut or an OS crash the last commits (at most
// those since the last checkpoint) may be rolled back, leaving the complete record of an earlier save point,
// never a damaged one. FULL would buy those last seconds with an fsync per commit in the frame thread, and
// the game saves after every kill.
//
// Grouping. Between beginFrame() and endFrame() a flush only takes a snapshot of the data (its encoded blob)
// and leaves it pending; a later flush of the same store replaces the pending snapshot. endFrame() (or
// commitPending()) writes all pending snapshots in one transaction. So a catch-up burst of thousands of saves
// in one frame costs one commit, a crash inside the frame leaves the state of the last finished frame, and
// the frame's last flush of every store is on disk once endFrame() returns. Outside a frame every flush is
// committed at once. open() sees pending snapshots.
//
// Failures. A lock held by another program, or a file that cannot be written (permissions, a read-only
// disk), does not fail a flush and never holds up the frame for more than a few milliseconds: the snapshots
// stay pending (the newest of each store) and every later commit tries again, reconnecting when the file
// was read-only, so saving resumes by itself. Any other failure (a full disk, an I/O error) makes the flush
// throw std::runtime_error (as does data that cannot be stored: nested too deeply, a cycle, or larger than
// 8 MiB); what was committed before stays as it was. A failed snapshot stays pending (it is still the newest
// state of that store) and is written by the next commit that succeeds. A grouped commit that fails at
// endFrame() is logged, returns false and keeps everything pending; after such a failure (other than a lock
// or a read-only file), flushes inside a frame are committed at once until one succeeds, so the game's save
// sees the failure as its own exception at most one frame late. status() says which trouble the saves are
// in. The destructor commits what is pending (waiting up to 2 s for a lock; logged on failure).
//
// Damage. When the file is not a database, fails PRAGMA integrity_check (which, unlike quick_check, also
// finds an index that no longer matches its table) or holds another schema, every row of the stores table
// that can still be read (a scan of the table itself, skipping what cannot be read) is copied out, the file
// is moved aside (with its -wal, -shm and -journal companions) as "<file>.damaged-YYYYMMDD-HHMMSS", and a
// fresh database starts with the copied rows; status() names them. Of two rows of one name (a damaged index
// lets a second in), the newest readable one keeps the name and the other is kept as
// "<name>.damaged-YYYYMMDD-HHMMSS". A file that cannot be read as it is because the disk is full is read
// with the log's index in memory instead. A blob that does not decode (malformed, truncated, unknown tag or
// format version, absurd size, wrong checksum) reads as an empty record, is logged, marks the handle
// damaged(), and its bytes are kept under the name "<name>.damaged-YYYYMMDD-HHMMSS" in the same database
// (with the next commit, when the file cannot be written now), so a later save of the store never destroys
// them unseen.
#include <memory>
#include <string>

#include "platform/Store.h"
#include "platform/StoreBlob.h"

namespace tv {

class SqliteStoreProvider : public StoreProvider {
public:
    // Opens or creates the database at `path`. A damaged file is salvaged and moved aside (see above). A file
    // that can be read but not written opens all the same (see Failures). Throws std::runtime_error when the
    // file can neither be opened nor created, nor read (missing folder, no permission, held exclusively by
    // another process, unable to move a damaged file aside).
    explicit SqliteStoreProvider(const std::string& path);
    ~SqliteStoreProvider() override;
    SqliteStoreProvider(const SqliteStoreProvider&) = delete;
    SqliteStoreProvider& operator=(const SqliteStoreProvider&) = delete;

    // Throws std::runtime_error when the database cannot be read.
    std::shared_ptr<Store> open(const std::string& name) override;

    // Flushes from now on are grouped until endFrame().
    void beginFrame();
    // Commits the frame's flushes and ends grouping; false (and logged) when the commit failed.
    bool endFrame();
    // Commits what is pending now, grouped or not; false (and logged) when the commit failed.
    bool commitPending();
    bool grouping() const;
    // Flushes not yet on disk (one per store name).
    std::size_t pendingCount() const;
    const StoreStatus& status() const override;

    const std::string& path() const { return path_; }
    // Where a damaged file was kept once a sound copy took its place; empty when none was.
    const std::string& movedAside() const;
    bool commitNow() override;

    struct Db;

private:
    std::string path_;
    std::shared_ptr<Db> db_;
};

// The database file inside the user data folder (which the app gets from SDL's pref path), or the path in
// the environment variable TOLVAREN_DB when that is set and not empty.
std::string defaultStorePath(const std::string& userDataFolder);

}  // namespace tv
