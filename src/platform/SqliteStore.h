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
// folder or disk), does not fail a flush and never holds up the frame for more than a few milliseconds: the
// snapshots stay pending (the newest of each store) and the frame's end tries again, reconnecting when the
// file was read-only, so saving resumes by itself. Any other failure (a full disk, an I/O error) makes the
// flush throw std::runtime_error (as does data that cannot be stored: nested too deeply, a cycle, or larger
// than 8 MiB); what was committed before stays as it was. A failed snapshot stays pending (it is still the
// newest state of that store) and is written by the next commit that succeeds. A grouped commit that fails at
// endFrame() is logged, returns false and keeps everything pending. After such a failure (other than a lock
// or a read-only file) the flushes of a frame throw that failure without trying again, and the frame's end is
// its one attempt: every save of the game sees the failure as its own exception at most one frame late, and
// the file is tried once a frame, not once a kill. status() says which trouble the saves are in; a trouble that ends inside a frame ends with that
// frame, so that the frame drawn after a failed commit still tells of it. commitNow() commits everything
// pending at once, inside a frame too, waiting for a lock no longer than a flush would. The destructor commits
// what is pending (waiting up to 2 s for a lock; logged on failure).
//
// Reading. Only a file that holds nothing at all is empty. A file that cannot be read (another program holds
// it for itself, the disk fails to read, its schema cannot be read) leaves every store unreadable(): its data
// is empty but is not what is stored, and its flush throws rather than write over a record never read. Each
// open() of a store that is not pending looks at the file again, so a store is read once the file is free (a
// file found damaged only then stays unreadable: it is repaired at the next start, with nothing pending). A
// folder or disk that cannot be written is read all the same: read-only with the log it has, or, when there
// is none, as a file that cannot change (no program can write it there). A full disk, which leaves no room for
// the log's shared index, is read with that index in the handle's own memory, holding the file alone until a
// commit goes through again, when the file is shared once more.
//
// Damage. When the file is not a database, fails PRAGMA integrity_check (which, unlike quick_check, also
// finds an index that no longer matches its table) or holds another schema, every row of the stores table
// that can still be read (a scan of the table itself, skipping what cannot be read, and of a file cut short up
// to where it ends) is copied out into a fresh file built beside it and synced; only then does the fresh file
// take the damaged one's place by rename, the damaged file (with its -wal and -journal companions) kept as
// "<file>.damaged-YYYYMMDD-HHMMSS"; status() names the stores recovered. A salvage that cannot read the file
// (an I/O error) or a fresh file that cannot be written leaves the damaged file where it is: what could be
// read of it is pending (status().unrepaired), a store not among it is unreadable() unless the salvage went
// through the whole file, and every commit tries the repair again. A salvage gives up after 100,000
// unreadable rows in a row (status().salvageCut). At every start, the rows of kept damaged copies whose names
// the file lacks (a run that could not write what it recovered) are brought back. Of two rows of one name (a
// damaged index lets a second in), the newest readable one keeps the name and the other is kept as
// "<name>.damaged-YYYYMMDD-HHMMSS". A blob that does not decode (malformed, truncated, unknown tag or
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
    // Opens or creates the database at `path`. A damaged file is salvaged and replaced (see above). A file
    // that can be read but not written opens all the same (see Failures), and so does one that cannot be read
    // now (see Reading). Throws std::runtime_error only when there is no file and none can be made (a missing
    // folder, no permission).
    explicit SqliteStoreProvider(const std::string& path);
    ~SqliteStoreProvider() override;
    SqliteStoreProvider(const SqliteStoreProvider&) = delete;
    SqliteStoreProvider& operator=(const SqliteStoreProvider&) = delete;

    // A store that cannot be read now is unreadable() (see Reading).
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
