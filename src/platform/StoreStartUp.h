#pragma once
// The on-disk store's start-up: whether the file is ours and sound, how it can be read when it cannot be written,
// and what can be saved from one that is damaged.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/SqliteDb.h"

namespace tv::sqlite {

struct Damage {
    std::string why;
};

// Opens the file and checks it is ours and sound. Returns the handle, or none with `damage.why` set when the
// file is damaged or foreign; throws SqliteError for every other failure (those are not the file's fault).
// `fresh`: the file holds nothing yet. `writable`: the handle can write and the file holds our table; when it
// cannot, `trouble` says why (the file is read-only, or the table could not be made).
// `alone`: the handle keeps the log's index in its own memory and the file to itself.
DbHandle openChecked(const std::string& path, int flags, Damage& damage, bool& fresh, bool& writable,
                     StoreStatus::Trouble& trouble, bool alone = false, int busyMs = kOpeningBusyMs);

// A store's row: its name and its blob.
using Row = std::pair<std::string, std::string>;

struct Salvage {
    std::vector<Row> rows;  // every row that could be read, in the table's own order
    // The whole table was gone through. False when reading failed for a reason that is not the file's damage
    // (an I/O error, a lock): rows not among `rows` may still be there.
    bool complete = false;
    // Gone through, but given up after 100,000 unreadable rows in a row: the file may hold more beyond.
    bool cut = false;
};
// Every row of the stores table that can still be read: a scan of the table itself, not of its index, that
// skips past pages it cannot read, and reads a file cut short up to where it ends. `quiet`: nothing logged.
Salvage salvage(const std::string& path, bool quiet = false);

// The rows salvaged from a damaged file, one per name: the newest that decodes, else the newest. A name the
// damaged index let in twice gives its other rows names of their own.
std::vector<Row> sortOut(std::vector<Row> rows);

// Puts a fresh file holding `rows` in the place of the damaged file at `path`: built beside it and synced, then
// swapped in by rename, the damaged file (with its WAL) kept as "<path>.damaged-YYYYMMDD-HHMMSS". Returns that
// name. Throws when any step fails, and the damaged file is then still where it was.
std::string replaceDamaged(const std::string& path, const std::vector<Row>& rows);

// The rows of kept damaged copies of `path` whose names the live file lacks (`has` says which it holds), newest
// copy first: a run that could not write what it recovered left them only there. Only rows that decode.
// `from` names the newest copy that gave a row.
std::vector<Row> unmergedRows(const std::string& path, const std::function<bool(const std::string&)>& has,
                              std::string& from);

// How start-up found the file.
struct Opened {
    DbHandle conn;  // none while the file cannot be read (see `unreadable`), or while it is damaged
    bool writable = false;
    bool alone = false;  // the full-disk handle (see openChecked)
    StoreStatus::Trouble trouble = StoreStatus::Trouble::None;
    // Why the file cannot be read now (a lock, an I/O error); empty when it can.
    std::string unreadable;
    // The file is damaged and still in its place: `rows` is what could be read of it (`complete`, `cut` as
    // in Salvage). Moved aside once repaired: then `keptAs` names the copy and `rows` its rows now in the file.
    bool damaged = false;
    std::string keptAs;
    std::vector<Row> rows;
    bool complete = false;
    bool cut = false;
};
// Opens the file, reading it however it can be read: as it is; on a full disk with the log's index in memory;
// in a folder or on a disk that cannot be written, read-only (without side files when it has none); a
// damaged file is salvaged and replaced. Throws only when there is no file and none can be made. `busyMs`: how
// long to wait for another program's lock. `repair`: false on a look again during the run, when a damaged file
// is only found unreadable (its repair waits for the next start, when nothing of a run is pending).
Opened openStores(const std::string& path, int busyMs = kOpeningBusyMs, bool repair = true);

}  // namespace tv::sqlite
