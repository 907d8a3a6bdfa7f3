#pragma once
// A lock that one running copy of the game holds on a file: the operating system's advisory lock (flock),
// taken without waiting and held for as long as the object lives. The system lets go of it when the process
// ends in any way, a crash or a kill included, so a file left behind never keeps a later run out.
//
//   tv::RunLock lock(savePath + ".lock", savePath);   // one copy of the game per save file
//   if (lock.state() == tv::RunLock::State::Taken) ...another copy runs on these saves: say so and end
//
// The lock is on the open file, not on its name: a second handle on the same file, in this process or any
// other, finds it taken.
#include <string>

namespace tv {

class RunLock {
public:
    enum class State {
        Held,   // this run holds the lock
        Taken,  // another running copy holds it
        None,   // nothing could be locked (note() says why); nothing keeps a second copy out
    };
    // Locks `file`, made when missing. Where it can be neither made nor opened for writing (a read-only
    // folder or disk), an existing one is locked through a read-only handle; failing that, `orElse` when
    // given (opened read-only, never made). A lock on a database file must outlive the program's own handles
    // on it: closing any handle on a file ends the record locks SQLite holds on it in this process.
    explicit RunLock(const std::string& file, const std::string& orElse = "");
    ~RunLock();
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

    State state() const { return state_; }
    // For the debug log: the file locked, or why none could be.
    const std::string& note() const { return note_; }

private:
    int fd_ = -1;
    State state_ = State::None;
    std::string note_;
};

}  // namespace tv
