// One network lab (tests/lab/lab.sh) seen from a C++ test: bring it up and down, add device
// namespaces, run commands inside a namespace, start and stop background processes there, and move
// the calling thread into a namespace so an in-process engine runs inside the lab.
//
// Namespaces are named by their short name: "host", "switch" or a device name given to AddDevice.
// See lab.sh for the address plan (host 192.0.2.1/24 on eth0, optional 198.51.100.1/24 on eth1).
//
//     Lab lab;                                   // unique name per process and instance
//     if (!lab.Up()) ...;                        // needs root; false with the script's stderr in LastError()
//     lab.AddDevice("nvr1", "192.0.2.10/24");
//     pid_t sim = lab.Start("nvr1", {Lab::BinDir() + "/tovanix-nvr-sim", ...});
//     lab.WaitForGroup("nvr1", "234.2.2.9");
//     Lab::Result r = lab.Run("host", {Lab::BinDir() + "/tovanix-cli", "search"});
//     lab.EnterNamespace("host");                // this thread (and threads it starts) now in the lab
//     lab.Down();                                // also done by the destructor
//
// A Lab is used from one thread (the test's). Everything it starts runs in its own process group and
// is killed by Stop, Down or the destructor.
#pragma once

#include "lab/process.h"

#include <string>
#include <sys/types.h>
#include <vector>

class Lab {
public:
    struct Options {
        bool twoHostAdapters = false; // host gets eth1 198.51.100.1/24 on a second segment
        // Instead: host eth1 203.0.113.1/24 on the second segment, the two links standing for two VLANs.
        bool twoSegments = false;
        int rpFilter = 2;          // the host's reverse-path filtering, loose as distributions ship it
        bool defaultRoute = false; // the host routes by default through 192.0.2.254 on eth0
    };
    using Result = ProcessResult;

    explicit Lab(std::string name = UniqueName());
    ~Lab();
    Lab(const Lab&) = delete;
    Lab& operator=(const Lab&) = delete;

    static bool IsRoot();
    // A lab name unique to this process: "t<pid>x<n>".
    static std::string UniqueName();
    // The folder of the built programs ($TOVANIX_BIN_DIR, build/bin) and the source tree
    // ($TOVANIX_SOURCE_DIR), as ctest sets them.
    static std::string BinDir();
    static std::string SourceDir();
    // The lines of a file a program wrote (a log, a probe's output); none when it is missing.
    static std::vector<std::string> ReadLines(const std::string& path);

    const std::string& Name() const { return m_name; }
    // The full namespace name, as under /run/netns.
    std::string Namespace(const std::string& shortName) const;
    // The script's stderr of the last failed lab operation.
    const std::string& LastError() const { return m_lastError; }

    // Builds the lab afresh (an old lab of this name is removed first).
    bool Up(const Options& options);
    bool Up() { return Up(Options()); }
    // Leaves the namespace, stops every started process and removes the lab. Safe to repeat.
    void Down();
    // A device namespace with eth0 at `cidr` on segment 'a' (the host's eth0) or 'b' (eth1).
    bool AddDevice(const std::string& name, const std::string& cidr, char segment = 'a',
                   const std::string& gateway = "");

    // Runs argv inside namespace `ns` and waits at most timeoutMs; a command still running then is
    // killed and reported with timedOut.
    Result Run(const std::string& ns, const std::vector<std::string>& argv, int timeoutMs = 60000);
    // Starts argv inside `ns` in its own process group, stdout and stderr to `logPath` (truncated;
    // /dev/null when empty). Returns the pid, or -1.
    pid_t Start(const std::string& ns, const std::vector<std::string>& argv, const std::string& logPath = "");
    // Sends SIGTERM to the process group, SIGKILL after `graceMs`, and reaps the process. Returns its
    // exit code as in Result (-1 when `pid` is not a running process started by this lab).
    int Stop(pid_t pid, int graceMs = 3000);
    // Waits at most timeoutMs for a started process to end on its own; true with its exit code (the
    // process is then forgotten).
    bool WaitExit(pid_t pid, int timeoutMs, int& exitCode);

    // Polls until the namespace has joined `group` on some adapter (a receiver is ready), or a UDP or
    // TCP socket listens on `port`. False when the time runs out.
    bool WaitForGroup(const std::string& ns, const std::string& group, int timeoutMs = 5000);
    bool WaitForUdpPort(const std::string& ns, int port, int timeoutMs = 5000);
    bool WaitForTcpListen(const std::string& ns, int port, int timeoutMs = 5000);

    // Moves the calling thread into the namespace's network namespace; threads it creates afterwards
    // start there too. LeaveNamespace (also called by Down) moves it back. Only one at a time.
    bool EnterNamespace(const std::string& ns);
    void LeaveNamespace();

private:
    Result Script(const std::vector<std::string>& args);

    std::string m_name;
    std::string m_lastError;
    bool m_up = false;
    std::vector<pid_t> m_started;
    int m_originalNetns = -1;
};
