/*
 * Wraps SQLite's default file system in one that forwards every call but can make a chosen read,
 * write, sync or file creation fail. The constructor registers it as the default, so databases
 * opened afterwards without naming a file system go through vfsOpen, which pairs each file with
 * the real one behind it. The file functions then ask pass, which counts the operation and returns
 * either SQLITE_OK or the error to report.
 */
#include "platform/FaultVfs.h"

#include <sqlite3.h>

#include <cerrno>
#include <stdexcept>

namespace tv {
namespace {

// Our file, followed in the same memory by the default file system's own.
struct FaultFile {
    // Must stay the first member: SQLite handles the file as a sqlite3_file pointer, and of()
    // casts that back to FaultFile.
    sqlite3_file base;
    FaultVfs* owner;
    sqlite3_file* real;
};

FaultFile* of(sqlite3_file* f) { return reinterpret_cast<FaultFile*>(f); }
// pAppData carries the FaultVfs that registered this table.
FaultVfs* owner(sqlite3_vfs* vfs) { return static_cast<FaultVfs*>(vfs->pAppData); }
sqlite3_vfs* real(sqlite3_vfs* vfs) { return owner(vfs)->real(); }
const sqlite3_io_methods* io(sqlite3_file* f) { return of(f)->real->pMethods; }

int fileClose(sqlite3_file* f) { return io(f)->xClose(of(f)->real); }
int fileRead(sqlite3_file* f, void* p, int n, sqlite3_int64 at) {
    // A failure on cue returns before the real call, so the file underneath is not touched. Write
    // and sync work the same way; truncation, size and locking are forwarded uncounted.
    if (int rc = of(f)->owner->pass(FaultVfs::Op::Read)) return rc;
    return io(f)->xRead(of(f)->real, p, n, at);
}
int fileWrite(sqlite3_file* f, const void* p, int n, sqlite3_int64 at) {
    if (int rc = of(f)->owner->pass(FaultVfs::Op::Write)) return rc;
    return io(f)->xWrite(of(f)->real, p, n, at);
}
int fileTruncate(sqlite3_file* f, sqlite3_int64 n) { return io(f)->xTruncate(of(f)->real, n); }
int fileSync(sqlite3_file* f, int flags) {
    if (int rc = of(f)->owner->pass(FaultVfs::Op::Sync)) return rc;
    return io(f)->xSync(of(f)->real, flags);
}
int fileSize(sqlite3_file* f, sqlite3_int64* n) { return io(f)->xFileSize(of(f)->real, n); }
int fileLock(sqlite3_file* f, int l) { return io(f)->xLock(of(f)->real, l); }
int fileUnlock(sqlite3_file* f, int l) { return io(f)->xUnlock(of(f)->real, l); }
int fileReserved(sqlite3_file* f, int* out) { return io(f)->xCheckReservedLock(of(f)->real, out); }
int fileControl(sqlite3_file* f, int op, void* arg) { return io(f)->xFileControl(of(f)->real, op, arg); }
int fileSector(sqlite3_file* f) { return io(f)->xSectorSize(of(f)->real); }
int fileDevice(sqlite3_file* f) { return io(f)->xDeviceCharacteristics(of(f)->real); }
int shmMap(sqlite3_file* f, int page, int size, int extend, void volatile** p) {
    return io(f)->xShmMap(of(f)->real, page, size, extend, p);
}
int shmLock(sqlite3_file* f, int offset, int n, int flags) { return io(f)->xShmLock(of(f)->real, offset, n, flags); }
void shmBarrier(sqlite3_file* f) { io(f)->xShmBarrier(of(f)->real); }
int shmUnmap(sqlite3_file* f, int del) { return io(f)->xShmUnmap(of(f)->real, del); }
int fetch(sqlite3_file* f, sqlite3_int64 at, int n, void** p) { return io(f)->xFetch(of(f)->real, at, n, p); }
int unfetch(sqlite3_file* f, sqlite3_int64 at, void* p) { return io(f)->xUnfetch(of(f)->real, at, p); }

// Filled by position, so the order must match sqlite3_io_methods. Version 3 tells SQLite that the
// shared memory and fetch entries are present.
const sqlite3_io_methods kMethods = {3,         fileClose,  fileRead,   fileWrite,    fileTruncate, fileSync,
                                     fileSize,  fileLock,   fileUnlock, fileReserved, fileControl,  fileSector,
                                     fileDevice, shmMap,    shmLock,    shmBarrier,   shmUnmap,     fetch,
                                     unfetch};

int vfsOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    FaultFile* f = of(file);
    // SQLite calls xClose after a failed open if pMethods is set, so it stays null until the real
    // file is open.
    f->base.pMethods = nullptr;
    f->owner = owner(vfs);
    // The real file's memory starts right behind this struct, in the block SQLite allocated from
    // szOsFile.
    f->real = reinterpret_cast<sqlite3_file*>(f + 1);
    // Only a named file that does not exist yet counts as a creation. Opening an existing database
    // with the create flag uses up no count, nor does a temporary file without a name.
    if (name && (flags & SQLITE_OPEN_CREATE)) {
        int exists = 0;
        real(vfs)->xAccess(real(vfs), name, SQLITE_ACCESS_EXISTS, &exists);
        if (!exists)
            if (int rc = f->owner->pass(FaultVfs::Op::Create)) return rc;
    }
    int rc = real(vfs)->xOpen(real(vfs), name, f->real, flags, outFlags);
    if (rc == SQLITE_OK && f->real->pMethods) f->base.pMethods = &kMethods;
    return rc;
}
// The forwarding functions pass the real table, not ours, as the first argument, since the default
// functions read their own data from it.
int vfsDelete(sqlite3_vfs* vfs, const char* name, int sync) { return real(vfs)->xDelete(real(vfs), name, sync); }
int vfsAccess(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
    return real(vfs)->xAccess(real(vfs), name, flags, out);
}
int vfsFullPath(sqlite3_vfs* vfs, const char* name, int n, char* out) {
    return real(vfs)->xFullPathname(real(vfs), name, n, out);
}
void* vfsDlOpen(sqlite3_vfs* vfs, const char* name) { return real(vfs)->xDlOpen(real(vfs), name); }
void vfsDlError(sqlite3_vfs* vfs, int n, char* out) { real(vfs)->xDlError(real(vfs), n, out); }
void (*vfsDlSym(sqlite3_vfs* vfs, void* lib, const char* sym))(void) { return real(vfs)->xDlSym(real(vfs), lib, sym); }
void vfsDlClose(sqlite3_vfs* vfs, void* lib) { real(vfs)->xDlClose(real(vfs), lib); }
int vfsRandomness(sqlite3_vfs* vfs, int n, char* out) { return real(vfs)->xRandomness(real(vfs), n, out); }
int vfsSleep(sqlite3_vfs* vfs, int us) { return real(vfs)->xSleep(real(vfs), us); }
int vfsTime(sqlite3_vfs* vfs, double* out) { return real(vfs)->xCurrentTime(real(vfs), out); }
int vfsLastError(sqlite3_vfs* vfs, int n, char* out) {
    // The system error behind a failure on cue, which SQLite asks for right after it.
    if (int err = owner(vfs)->lastError()) return err;
    return real(vfs)->xGetLastError(real(vfs), n, out);
}
int vfsTime64(sqlite3_vfs* vfs, sqlite3_int64* out) { return real(vfs)->xCurrentTimeInt64(real(vfs), out); }

}  // namespace

FaultVfs::FaultVfs() : real_(sqlite3_vfs_find(nullptr)), vfs_(new sqlite3_vfs{}) {
    // Version 2 is the first with xCurrentTimeInt64, which vfsTime64 forwards to.
    if (!real_ || real_->iVersion < 2) throw std::runtime_error("no default SQLite file system to wrap");
    *vfs_ = sqlite3_vfs{2,           static_cast<int>(sizeof(FaultFile)) + real_->szOsFile,
                        real_->mxPathname, nullptr, "tolvaren-fault", this,
                        vfsOpen,     vfsDelete,  vfsAccess,  vfsFullPath, vfsDlOpen, vfsDlError, vfsDlSym,
                        vfsDlClose,  vfsRandomness, vfsSleep, vfsTime,   vfsLastError, vfsTime64,
                        nullptr,     nullptr,    nullptr};
    // The 1 makes this the default; real_ was looked up before, so it still names the wrapped one.
    sqlite3_vfs_register(vfs_, 1);
}

// Open files keep a pointer to this object, so connections made through it must be closed first.
// The earlier default is put back before the table is freed.
FaultVfs::~FaultVfs() {
    sqlite3_vfs_unregister(vfs_);
    sqlite3_vfs_register(real_, 1);
    delete vfs_;
}

void FaultVfs::fail(Op op, int nth, int err, bool lasting) {
    op_ = op;
    // The target is an absolute count: after 5 writes, nth 2 gives 7, so the next write passes and
    // the one after fails. With lasting, every later write fails too. Call resetCounts before
    // this, not after, or the target moves further away.
    at_ = counts_[static_cast<int>(op)] + nth;
    err_ = err;
    lasting_ = lasting;
}

void FaultVfs::clear() {
    // No file function passes Op::Count, so nothing matches until fail is called again. The counts
    // go on.
    op_ = Op::Count;
    err_ = 0;
}

void FaultVfs::resetCounts() {
    counts_ = {};
    failures_ = 0;
}

int FaultVfs::pass(Op op) {
    // Counts every attempt, failing ones included, whether or not a failure is set.
    const int n = ++counts_[static_cast<int>(op)];
    if (op != op_ || n < at_ || (n > at_ && !lasting_)) return SQLITE_OK;
    ++failures_;
    switch (op) {
        // A full disk has its own SQLite code, apart from other write errors.
        case Op::Write: return err_ == ENOSPC ? SQLITE_FULL : SQLITE_IOERR_WRITE;
        case Op::Sync: return SQLITE_IOERR_FSYNC;
        case Op::Read: return SQLITE_IOERR_READ;
        case Op::Create: return SQLITE_CANTOPEN;
        case Op::Count: break;
    }
    return SQLITE_OK;
}

}  // namespace tv
