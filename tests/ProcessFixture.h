#pragma once
// The real game in a process of its own: started with the environment a test picks and its output (both
// streams) in a file, waited for with a time limit, on a virtual display of its own where the machine has
// Xvfb, and driven there with xdotool as a player drives it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Headless.h"

extern char** environ;

namespace tv::testing {

namespace fs = std::filesystem;

inline std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline std::string findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string d; std::getline(dirs, d, ':');) {
        fs::path p = fs::path(d.empty() ? "." : d) / name;
        if (::access(p.c_str(), X_OK) == 0) return p.string();
    }
    return "";
}

// This process's environment without the given variables, plus the given settings.
inline std::vector<std::string> environment(const std::vector<std::string>& drop, const std::vector<std::string>& add) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        std::string key = kv.substr(0, kv.find('='));
        bool dropped = false;
        for (const auto& d : drop) dropped = dropped || key == d;
        if (!dropped) env.push_back(kv);
    }
    env.insert(env.end(), add.begin(), add.end());
    return env;
}

// Starts a program with its output (both streams) going to `out`, in the folder `cwd` when one is given.
inline pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& out,
            const fs::path& cwd = {}) {
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    return pid;
}

// Waits for the process to end, at most `seconds`; past that it is killed. Returns whether it ended by
// itself, with its wait status.
inline bool waitFor(pid_t pid, double seconds, int& status) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) return true;
        if (r < 0) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return false;
}

// A virtual X display of our own on the first free display number (the server picks it and tells us).
class VirtualDisplay {
public:
    VirtualDisplay(const std::string& xvfb, const fs::path& log) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        pid_ = spawn({xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                     environment({}, {}), log);
        ::close(fds[1]);
        std::string got;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (pid_ > 0 && got.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char buf[32];
            ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<std::size_t>(n));
        }
        ::close(fds[0]);
        if (got.find('\n') != std::string::npos) name_ = ":" + got.substr(0, got.find('\n'));
    }
    ~VirtualDisplay() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status;
        waitFor(pid_, 5, status);
    }
    const std::string& name() const { return name_; }  // empty when the server did not come up

private:
    pid_t pid_ = -1;
    std::string name_;
};

struct TempDir {
    fs::path path;
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "tolvaren-window-XXXXXX").string();
        if (::mkdtemp(tmpl.data())) path = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

// What the game may take from the test's own environment: a display, a sound device, a user data folder...
inline const std::vector<std::string> DisplayVars = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "SDL_AUDIODRIVER",
                                                     "XAUTHORITY", "XDG_DATA_HOME", "ASAN_OPTIONS", "TOLVAREN_ASSETS",
                                                     "TOLVAREN_DB"};

// What every run of the game in a test is given: its user data folder in `home`, and no sound device.
inline std::vector<std::string> quietGame(const fs::path& home) {
    std::vector<std::string> add = {"SDL_AUDIODRIVER=dummy", "XDG_DATA_HOME=" + home.string()};
#ifdef __SANITIZE_ADDRESS__
    // The sanitizer build of the game still stops at the first bad memory access; only the leak report is
    // off, because the system's GL and D-Bus libraries leave blocks behind that are none of the game's.
    add.push_back("ASAN_OPTIONS=detect_leaks=0:abort_on_error=1");
#endif
    return add;
}

// The game's surroundings for a run in `tmp`: quietGame, and a virtual display, started into `xvfb` when the
// machine has Xvfb.
inline std::vector<std::string> gameSurroundings(const TempDir& tmp, std::unique_ptr<VirtualDisplay>& xvfb) {
    std::vector<std::string> add = quietGame(tmp.path);
    std::string server = findProgram("Xvfb");
    if (!server.empty()) {
        xvfb = std::make_unique<VirtualDisplay>(server, tmp.path / "xvfb.log");
        if (xvfb->name().empty()) std::printf("Xvfb did not start (%s); using the offscreen driver\n", slurp(tmp.path / "xvfb.log").c_str());
    }
    if (xvfb && !xvfb->name().empty())
        add.push_back("DISPLAY=" + xvfb->name());
    else
        add.push_back("SDL_VIDEODRIVER=offscreen");
    return add;
}

// Runs the game (or a command that runs it) to its end, at most two minutes; gives its output.
inline std::string runToEnd(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& out,
                     int& status, const fs::path& cwd = {}) {
    pid_t pid = spawn(args, env, out, cwd);
    status = -1;
    if (pid <= 0) return "cannot start " + args[0];
    bool ended = waitFor(pid, 120, status);
    std::string said = slurp(out);
    if (!ended) return "the game did not end by itself; its output:\n" + said;
    if (!WIFEXITED(status)) return "the game was killed by signal " + std::to_string(WTERMSIG(status)) + "; its output:\n" + said;
    return said;
}

// Waits until the file exists and, when `text` is given, holds it; at most `seconds`.
inline bool waitForFile(const fs::path& file, double seconds, const std::string& text = "") {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!fs::exists(file) || (!text.empty() && slurp(file).find(text) == std::string::npos)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// The game's window on a virtual display, through xdotool: the window fills the 1024 x 768 screen, the stage
// scaled by 1.28.
struct Desktop {
    std::string display;  // "DISPLAY=:5"
    HeadlessPlatform lib;  // where the controls are on the stage, from the symbol library itself

    explicit Desktop(std::string d) : display(std::move(d)) {}
    // A shell command on the display, at most 20 s; its exit status.
    int run(const std::string& cmd) { return std::system((display + " timeout 20 " + cmd).c_str()); }
    static void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(400)); }
    // The stage position of the centre of `path` in `symbol` drawn at (x, y).
    std::pair<double, double> centre(const std::string& symbol, double x, double y, const std::string& path) {
        DisplayPtr o = lib.make(symbol);
        o->x = x;
        o->y = y;
        DisplayPtr c = o->find(path);
        double sx = 0, sy = 0;
        if (c) c->localToStage(c->look.w / 2, c->look.h / 2, sx, sy);
        return {sx, sy};
    }
    void click(std::pair<double, double> at) {
        const std::string x = std::to_string(static_cast<int>(at.first * 1.28)),
                          y = std::to_string(static_cast<int>(at.second * 1.28));
        EXPECT_EQ(run("xdotool mousemove " + x + " " + y + " sleep 0.1 click 1"), 0);
        settle();
    }
    void keys(const std::string& k) {
        EXPECT_EQ(run("xdotool key --clearmodifiers " + k), 0);
        settle();
    }
};

}  // namespace tv::testing
