// The simulated P9K generator as a TCP server: SCPI over a raw socket, one
// thread per client, the instrument state shared by all clients under one lock.
#pragma once

#include "Instrument.h"
#include "MessageFramer.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace p9ksim {

struct SimOptions {
    uint64_t memoryBytes = 64ull << 20; // waveform memory; also bounds the block bytes received at once
    Identity identity;
    int maxConnections = 16;     // more are closed at once
    size_t logLines = 10000;     // the command log keeps the most recent lines...
    size_t logBytes = 16u << 20; // ...within this many bytes
    size_t listPoints = 2501;    // the most frequency/power list points
};

class SimServer {
public:
    SimServer();
    explicit SimServer(SimOptions options);
    ~SimServer();
    SimServer(const SimServer&) = delete;
    SimServer& operator=(const SimServer&) = delete;

    // Listens on 127.0.0.1:port (0 picks a free port). False when it cannot.
    bool Start(uint16_t port = 0);
    uint16_t Port() const { return port_; }
    // Closes every connection and the listening socket; waits for the threads.
    void Stop();

    // The most recent received command lines, blocks shown as "<block N>"; a
    // message refused for its size shows as "<refused: too much data>".
    std::vector<std::string> CommandLog() const;
    void ClearLog();
    // Called with each log line on the connection's thread (outside the state lock).
    void SetLogCallback(std::function<void(const std::string&)> callback);

    // Fault injection.
    void PushErrors(const std::vector<int>& codes);
    void StallNextReplies(int count = 1);
    // The next count replies are sent, and then none ever again: an
    // instrument that says what it is and then goes silent.
    void SilentAfterReplies(int count);
    // The next count replies are sent, and every one after them is replaced
    // by a line of the shape given (by default control bytes, quotes and a
    // command): a peer that says what it is and then answers nothing it was
    // asked.
    void GarbageAfterReplies(int count, GarbageShape shape = GarbageShape::Hostile);
    // Every query line equal to `line` (as logged) is answered with `reply`
    // and a line feed in place of the instrument's own reply.
    void AnswerQuery(const std::string& line, const std::string& reply);
    // The command form of `header` (any spelling) is refused with `code` and
    // changes nothing, the next `times` times (0: every time); queries still
    // answer. False when the header names no command the instrument takes.
    bool RefuseCommand(const std::string& header, int code, int times = 1);
    // Every query line equal to `line` (as logged) is answered with bytes
    // without a line feed until the client goes away (64 MiB at most); the
    // other lines are answered as ever.
    void EndlessReplyTo(const std::string& line);
    // The same line trickled: 100 bytes every 50 ms, never a line feed.
    void TrickleReplyTo(const std::string& line);
    void SetReplyDelay(int milliseconds);
    void DropConnections();
    void DropOnNextCommand(int nth = 1);
    // Once any connection has received afterBytes more bytes, it stops reading
    // for the given time, so that the sender's buffers fill.
    void PauseReading(int64_t afterBytes, int milliseconds);
    // Once afterBytes of a definite-length block's data have arrived, that
    // connection stops reading for the given time with a small receive buffer,
    // so that the sender's write of the block times out part-way; once.
    void StallInBlock(int64_t afterBytes, int milliseconds);
    void RefuseConnections(bool refuse);
    // The nth next connection's thread and the count - 1 after it cannot
    // start, as when the process is out of threads or address space.
    void FailThreadStarts(int nth, int count = 1);
    void GarbageReplies(int count = 1);
    void SetWrongSignature(bool wrong);
    void ClearFaults();

    // Instrument state for tests.
    std::string Get(const std::string& key) const;
    // Runs a line as if a client sent it (not logged); returns the reply line.
    std::string Execute(const std::string& line);
    // Runs one framed program message as a client's (logged); returns its replies.
    std::string ExecuteMessage(Message& message);
    std::vector<ErrorEntry> ErrorQueue() const;
    std::string Signature() const;
    std::optional<Waveform> FindWaveform(const std::string& name) const;
    std::optional<std::vector<SequenceEntry>> FindSequence(const std::string& name) const;
    std::string SelectedWaveform() const;
    std::string Catalogue() const;
    int ConnectionCount() const;
    // Block bytes that announced blocks of all connections hold at the moment.
    uint64_t BlockBytesHeld() const { return blockBudget_.Used(); }

private:
    struct Client {
        int fd = -1;
        std::thread thread;
        std::atomic<bool> done{false};
    };

    bool Listen();
    void AcceptLoop();
    void Serve(Client* client);
    void ServeMessages(int fd, std::vector<Message>& messages, bool& open, bool& control);
    void Wake();
    void WaitUnlessStopping(int milliseconds);
    // The block stall fault on one connection; limitedRcvBuf keeps the
    // receive buffer's former size while it is made small.
    void ApplyBlockStall(int fd, const MessageFramer& framer, int& limitedRcvBuf);
    void DropAllLocked();
    void Reap(bool all);
    void AddClient(int fd);
    // Throws std::system_error where the thread-start fault says so.
    void CheckThreadStartFault();
    void AppendLog(const std::string& line);

    SimOptions options_;
    mutable std::mutex stateMutex_;
    Instrument instrument_;

    BlockBudget blockBudget_;

    mutable std::mutex logMutex_;
    std::deque<std::string> log_;
    size_t logSize_ = 0; // bytes of the lines in log_
    std::function<void(const std::string&)> logCallback_;

    mutable std::mutex clientsMutex_;
    std::list<std::unique_ptr<Client>> clients_;
    std::atomic<int> listenFd_{-1};
    int wakeFd_ = -1;
    uint16_t port_ = 0;
    std::thread acceptThread_;
    std::atomic<bool> stopping_{false};
    std::condition_variable stopCv_;
    std::mutex stopMutex_;
};

} // namespace p9ksim
