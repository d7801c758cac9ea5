// A small stand-in for the console: connects to the plug-in's listening port as a
// client, answers heartbeats (unless told not to), sends records and keeps what it
// receives. Used by the manager tests and, through zc-console-sim, by hand.
#pragma once

#include "BoostSocket.h"
#include "CommsBlock.h"
#include "ZemlarkPluginComms.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ConsoleSim
{
public:
    using BlockPredicate = std::function<bool(const CommsBlock&)>;
    using ReceiveObserver = std::function<void(const CommsBlock&)>;

    explicit ConsoleSim(bool answerHeartbeats = true);
    ~ConsoleSim();

    ConsoleSim(const ConsoleSim&) = delete;
    ConsoleSim& operator=(const ConsoleSim&) = delete;

    // Connects to address:port and waits up to timeoutMs for the connection.
    bool connect(int port, unsigned timeoutMs, const std::string& address = "127.0.0.1");
    // Closes the connection at once (no reconnect).
    void disconnect();
    bool attached() const;
    // Counts established connections; moves on at every reconnect.
    uint64_t connectionGeneration() const;
    // Waits until the plug-in side has closed the connection.
    bool waitForDrop(unsigned timeoutMs);

    void setAnswerHeartbeats(bool answer) { answerHeartbeats.store(answer); }
    bool answersHeartbeats() const { return answerHeartbeats.load(); }
    // Off: received blocks are only passed to the observer, not kept (long sessions).
    void keepReceived(bool keep) { keepBlocks.store(keep); }
    // Called on the receive thread for every block (the command-line tool prints them).
    void setObserver(ReceiveObserver observer);

    template <typename Record>
    void sendRecord(const Record& record)
    {
        send(ZCP::makeBlock(record));
    }
    void send(const CommsBlockPtr& block);
    // A frame with exactly these payload bytes (the tag first), however malformed.
    void sendPayload(const std::vector<unsigned char>& payload);

    // Received blocks, in arrival order.
    std::vector<CommsBlockPtr> received() const;
    void clearReceived();
    int countReceived(const BlockPredicate& predicate) const;
    int countTag(int32_t tag) const;
    // Waits until at least `count` received blocks match.
    bool waitFor(const BlockPredicate& predicate, int count, unsigned timeoutMs);
    bool waitForTag(int32_t tag, int count, unsigned timeoutMs);

    // Text of one block: "heartbeat", "setParameter ch:3 control:12 value:0.5", ...
    static std::string describe(const CommsBlock& block);

private:
    void onReceive(CommsBlockPtr block);

    aComms::IoContextThread io { "ConsoleSimContext" };
    std::atomic<bool> answerHeartbeats;
    std::atomic<bool> keepBlocks { true };
    mutable std::mutex lock;
    std::condition_variable arrived;
    std::vector<CommsBlockPtr> blocks;
    ReceiveObserver observer;
    std::shared_ptr<aComms::BoostSocketBuffered> link; // last: goes first, with its threads
};
