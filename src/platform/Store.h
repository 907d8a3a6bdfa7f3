#pragma once
// The local persistent store: named stores, each one keyed data object. Changes to data() reach storage
// only on flush(), as one whole; a later open reads what was last flushed.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/Value.h"

namespace tv {

// How the stores stand, for telling the player.
struct StoreStatus {
    enum class Trouble {
        None,         // what is flushed reaches storage
        Locked,       // another program holds the write lock; flushes are kept and written once it lets go
        ReadOnly,     // the file cannot be written (permissions, a read-only disk); kept and retried
        Full,         // the disk is full; every flush tries again
        Failing,      // writing fails for another reason; every flush tries again
        Unavailable,  // there is no file at all: nothing outlasts the run
    };
    Trouble trouble = Trouble::None;
    // Start-up found the file damaged and put it aside under this name; the stores copied out of it into the
    // fresh file, by name. Both empty when nothing was found damaged. Also set when start-up found the rows of
    // an earlier kept copy missing from the file and brought them back: `keptAs` is then that copy.
    std::string keptAs;
    std::vector<std::string> recovered;
    // Start-up found the file damaged but could not yet replace it with a sound copy (the disk failed or is
    // full): the file stays as it is, `recovered` names what could be read of it, and every commit tries the
    // repair again. `keptAs` is set once it succeeds.
    bool unrepaired = false;
    // The salvage gave up after 100,000 unreadable rows in a row: the kept copy may hold more than `recovered`.
    bool salvageCut = false;
};

class Store {
public:
    virtual ~Store() = default;
    virtual Record& data() = 0;
    // data().set(key, v), which a store may do without reading what it held under other keys first.
    virtual void put(const std::string& key, Value v) { data().set(key, std::move(v)); }
    virtual void flush() = 0;  // throws std::runtime_error when the data cannot be written
    virtual void close() = 0;
    // True when what was stored under this name could not be read: data() started empty and the unreadable
    // bytes were kept aside, so the caller can tell a damaged store from one never written.
    virtual bool damaged() const { return false; }
    // True when what is stored under this name could not be read at all (the file itself could not be read:
    // a lock held by another program, an I/O error, a damaged schema). data() started empty but is not what is
    // stored, so it must never be shown or saved as "nothing stored": flush() throws instead of writing over a
    // record this run never read. Opening the name again later may read it.
    virtual bool unreadable() const { return false; }
};

class StoreProvider {
public:
    virtual ~StoreProvider() = default;
    // Opens (or creates) the named store and reads its last flushed data.
    virtual std::shared_ptr<Store> open(const std::string& name) = 0;
    virtual const StoreStatus& status() const {
        static const StoreStatus fine;
        return fine;
    }
    // Writes every flush not yet on disk now, even in the middle of a frame, for a save the player asked for.
    // True when all of them are on disk; false when they are kept to be written later (status() says why).
    virtual bool commitNow() { return true; }
};

// Stores kept in memory for the run: what the headless platform uses, and the stand-in of the game until
// the on-disk store is in place.
class MemoryStoreProvider : public StoreProvider {
public:
    std::shared_ptr<Store> open(const std::string& name) override;
    // What was last flushed under a name (tests read it); none when never flushed. The same object until
    // the next flush of that name.
    std::shared_ptr<const Record> flushed(const std::string& name) const;
    int flushCount = 0;
    // What status() reports; the desktop app sets it when these stores stand in for a file it cannot open.
    StoreStatus state;
    const StoreStatus& status() const override { return state; }
    // Tests: names whose stores open unreadable, and what commitNow() answers.
    std::set<std::string> unreadable;
    bool commitResult = true;
    bool commitNow() override { return commitResult; }

    // A flushed store: its data in the stored form of the on-disk store, read back when asked for.
    struct Saved {
        std::string bytes;
        std::vector<std::string> keys;  // its keys, in order
        mutable std::shared_ptr<const Record> read;
        std::shared_ptr<const Record> record() const;
    };

private:
    std::map<std::string, std::shared_ptr<Saved>> saved_;
};

}  // namespace tv
