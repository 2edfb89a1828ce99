#pragma once
// End-to-end harness: runs the real quillfast-server in a temporary folder on a free loopback
// port, with a pipe to its standard input and its output collected in the background.
//
// Usage:
//   CServerProcess server;                       // makes the temporary folder
//   server.WriteConfig("server_name Test\n");    // server.conf; "update 0" is always added
//   server.WriteFile("Scripts/x/Script.xml", "...");
//   ASSERT_TRUE(server.Start());                 // -port <free port> [extra args] server.conf
//   ASSERT_TRUE(server.WaitForOutput("Game: GTA:III"));
//   server.SendLine("quit");
//   EXPECT_EQ(server.WaitForExit(), 0);
//   std::string log = server.ReadFile("Logs/ServerLog.log");
// The destructor always stops the server ("quit", then SIGTERM, then SIGKILL) and removes the
// folder (kept when the environment variable QF_KEEP_E2E is set). A test process that dies
// takes its server with it (SIGKILL on the parent's death), so call Start from the main thread. Tests that use it
// should have "E2E" in their names so that they also run under ThreadSanitizer.

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CServerProcess {
public:
    // Exit code for a server that did not end (or could not be waited for).
    static constexpr int NOT_EXITED = -1000;

    CServerProcess();
    ~CServerProcess();
    CServerProcess(const CServerProcess&) = delete;
    CServerProcess& operator=(const CServerProcess&) = delete;

    const std::string& Dir() const { return m_dir; }
    std::string Path(const std::string& relative) const { return m_dir + "/" + relative; }
    // The UDP port the server is started on (free when it was picked).
    uint16_t Port() const { return m_port; }

    // Writes a file under the folder, creating the folders on the way.
    void WriteFile(const std::string& relative, const std::string& content);
    // Writes "server.conf": "listen_ip 127.0.0.1", then the body, then "update 0".
    void WriteConfig(const std::string& body = "");
    // Reads a file under the folder; empty when missing.
    std::string ReadFile(const std::string& relative) const;

    // Starts the server in the folder with "-port <Port()>", the extra arguments and then the
    // configuration argument (empty: none is passed). False when it could not be started.
    bool Start(const std::vector<std::string>& extraArgs = {}, const std::string& config = "server.conf");

    // Waits until standard output contains the text (searched from the beginning); false on
    // time-out or when the server ended without printing it.
    bool WaitForOutput(const std::string& text, int timeoutMs = 10000);
    // Waits until standard output contains the text after position from; gives the position
    // just past it, or std::string::npos.
    size_t WaitForOutputAfter(const std::string& text, size_t from, int timeoutMs = 10000);
    std::string Output() const;
    std::string ErrorOutput() const;
    // Waits until a file of the server folder contains the text (logs are written after the
    // console line that reports the same event).
    bool WaitForFileText(const std::string& relative, const std::string& text, int timeoutMs = 10000) const;

    // Writes the line and a line feed to the server's standard input.
    bool SendLine(const std::string& line);
    bool SendRaw(const std::string& bytes);
    void CloseInput();
    void Signal(int signal);

    // Waits for the process to end; gives its exit code (128 + signal when killed), or
    // NOT_EXITED on time-out.
    int WaitForExit(int timeoutMs = 10000);
    // "quit", then SIGTERM, then SIGKILL, each with a grace period; gives the exit code.
    int Stop();
    bool Running() const { return m_pid > 0 && !m_exited; }
    int ExitCode() const { return m_exitCode; }
    pid_t Pid() const { return m_pid; }

private:
    void ReaderLoop(int outFd, int errFd);
    bool PollExit();

    std::string m_dir;
    uint16_t m_port = 0;
    pid_t m_pid = -1;
    int m_stdin = -1;
    bool m_exited = false;
    int m_exitCode = NOT_EXITED;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_out;
    std::string m_err;
    bool m_outputClosed = false;
    std::thread m_reader;
};

// Picks a UDP port on 127.0.0.1 that is free at the moment of the call.
uint16_t PickFreeUdpPort();
