#pragma once
// For tests and benchmarks of the on-disk store: an SQLite file system over the default one that fails on cue,
// as a failing, full or read-only disk would. While it lives it is SQLite's default, so every connection
// opened meanwhile goes through it.
//
//   FaultVfs vfs;
//   vfs.fail(FaultVfs::Op::Write, 3, ENOSPC, false);   // the third write from now fails, as on a full disk
//   ...
//   vfs.clear();
#include <array>

struct sqlite3_vfs;

namespace tv {

class FaultVfs {
public:
    enum class Op { Read, Write, Sync, Create, Count };
    FaultVfs();
    ~FaultVfs();
    FaultVfs(const FaultVfs&) = delete;
    FaultVfs& operator=(const FaultVfs&) = delete;

    // The nth operation of kind `op` from now on (1 the next one) fails with the system error `err` (EIO,
    // ENOSPC, EROFS...), and when `lasting` every one after it too. A creation is the opening of a file that
    // does not exist yet (the database, its journal or its log).
    void fail(Op op, int nth, int err, bool lasting);
    // Nothing fails any more.
    void clear();
    // Operations of each kind since the last reset, and how many were failed on cue.
    int count(Op op) const { return counts_[static_cast<int>(op)]; }
    int failures() const { return failures_; }
    void resetCounts();

    // The file system's own hooks (internal).
    int pass(Op op);  // 0 to go on, else the SQLite result to fail with
    int lastError() const { return op_ != Op::Count && failures_ ? err_ : 0; }
    sqlite3_vfs* real() const { return real_; }

private:
    sqlite3_vfs* real_;
    sqlite3_vfs* vfs_;
    std::array<int, static_cast<int>(Op::Count)> counts_{};
    Op op_ = Op::Count;  // none armed
    int at_ = 0, err_ = 0, failures_ = 0;
    bool lasting_ = false;
};

}  // namespace tv
