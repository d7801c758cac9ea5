// The TCP console link on Boost.Asio. Listening mode (the plug-in) accepts one
// connection at a time; client mode (console simulators, tools) connects out.
// Accept and connect completions run on the io_context's thread; reads and writes
// are blocking calls made by the link's reader and writer threads.
#pragma once

#include "GenericCommsBuffered.h"
#include "GenericCommsUnbuffered.h"
#include "LogRateLimiter.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace aComms
{
template <typename T>
class BoostSocket : public T
{
public:
    using ReceiveCallback = typename T::ReceiveCallback;
    // Consulted for each accepted peer; false closes that connection and keeps listening.
    // Runs on the io_context thread and must not wait on anything held while the link is destroyed.
    using AcceptFilter = std::function<bool(const boost::asio::ip::address&)>;

    static constexpr const char* notConnectedText = "not Connected";

    // The io_context must outlive the link and be run by some thread for asynchronous connects.
    BoostSocket(boost::asio::io_context& context, bool listening, ReceiveCallback callback, std::string linkName);
    BoostSocket(boost::asio::io_context& context, bool listening, std::string linkName);
    ~BoostSocket() override;

    // Listening: bind address:port (empty address: every IPv4 interface; port 0: any free port)
    // and wait for a peer. Client: connect to address:port. Asynchronous mode returns false at
    // once (watch getAttached/waitForAttach); blocking mode returns true once connected.
    // A setup failure returns false and is kept in getLastError() (LinkAlreadyUsed when the
    // port is taken).
    bool connect(unsigned short port, std::string address) override;
    // Closes the connection; with wait-for-connects set the link listens (or connects) again.
    void disconnect() override;
    void cancelConnect();
    // Closes the connection and the listening socket for good: no accept stays pending.
    void endSocket();

    // Closes the connection for good, then stops the worker threads (a blocked reader or
    // writer is woken by the close). Destruction does this too.
    void terminateObject() override;

    int readBytes(unsigned char* buffer, int count) override;
    int writeBytes(const unsigned char* buffer, int count) override;
    // Reads exactly count bytes or throws ReadTimeout after timeoutMs. For links without a
    // reader thread (GenericCommsUnbuffered).
    int readDataWithTimeout(unsigned char* buffer, int count, int timeoutMs);

    void setWaitForConnects(bool wait);
    void setAsynConnect(bool asynchronous);
    // The note ends the line logged for a refused peer (say how to let it in). Refusals
    // are logged rate-limited: a peer retrying in a loop must not flood the log.
    void setAcceptFilter(AcceptFilter filter, std::string refusalNote = {});
    // Kernel send buffer of each new connection in bytes; 0 (the default) leaves it to the
    // kernel's autotuning. Set before connect().
    void setSendBufferBytes(int bytes) { sendBufferBytes = bytes; }

    std::shared_ptr<boost::asio::ip::tcp::socket> getRawSocket() const;
    // This side's address of the connection, "not Connected" while there is none.
    std::string getLocalIP() const;
    // Port the link listens on; 0 when it does not listen.
    int getListeningPort() const;
    bool isListening() const { return listening; }
    // Outcome of the last connect setup: NoError, LinkAlreadyUsed or LinkNotOpened.
    GenericCommsBaseError::ErrorCode getLastError() const { return lastError.load(); }

protected:
    int readAvailable(unsigned char* buffer, int count, uint64_t& connectionGeneration) override;
    void dropConnection(uint64_t connectionGeneration) override;
    bool writeToConnection(uint64_t connectionGeneration, const unsigned char* buffer, int count) override;

private:
    using tcp = boost::asio::ip::tcp;

    // Completions hold this, not the link: once the link is going they find no owner.
    struct HandlerGuard
    {
        std::mutex lock;
        BoostSocket* owner = nullptr;
    };

    void startAcceptLocked();
    void startConnectLocked();
    void rearmLocked();
    void scheduleRetryLocked();
    void connectHandler(uint64_t attempt, const boost::system::error_code& error, tcp::socket& peer);
    bool peerAllowed(tcp::socket& peer);
    void installConnectionLocked(tcp::socket peer);
    void closeConnectionLocked();
    void closeAcceptorLocked();
    void connectionSnapshot(std::shared_ptr<tcp::socket>& socket, uint64_t& connectionGeneration) const;
    // Writes everything or drops that connection and throws.
    void writeAll(tcp::socket& current, uint64_t connectionGeneration, const unsigned char* buffer, int count);
    [[noreturn]] void failRead(uint64_t connectionGeneration, const GenericCommsBaseError& error);

    boost::asio::io_context& context;
    const bool listening;
    bool asynchronous = true;
    bool waitForConnects = false;
    bool closing = false;
    std::shared_ptr<tcp::socket> socket; // the current connection
    std::shared_ptr<tcp::acceptor> acceptor;
    std::shared_ptr<tcp::endpoint> endpoint;
    std::shared_ptr<tcp::socket> pendingConnect; // client mode: the socket being connected
    boost::asio::steady_timer retryTimer;
    uint64_t currentAttempt = 0; // completions of older attempts are stale
    uint64_t attemptCounter = 0;
    AcceptFilter acceptFilter;
    int sendBufferBytes = 0;
    std::string refusalNote;
    LogRateLimiter refusalLines;
    std::string localAddress = notConnectedText;
    std::atomic<GenericCommsBaseError::ErrorCode> lastError { GenericCommsBaseError::NoError };
    std::shared_ptr<HandlerGuard> guard;
};

extern template class BoostSocket<GenericCommsBuffered>;
extern template class BoostSocket<GenericCommsUnbuffered>;
using BoostSocketBuffered = BoostSocket<GenericCommsBuffered>;
using BoostSocketUnbuffered = BoostSocket<GenericCommsUnbuffered>;

// Runs an io_context on one named thread until stopped; the context outlives the links on it.
class IoContextThread
{
public:
    explicit IoContextThread(std::string threadName = "CommsContext");
    ~IoContextThread();

    IoContextThread(const IoContextThread&) = delete;
    IoContextThread& operator=(const IoContextThread&) = delete;

    boost::asio::io_context& getContext() { return context; }
    // Stops the loop and joins the thread; pending completions are then never run.
    void stop();

private:
    boost::asio::io_context context;
    std::unique_ptr<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work;
    std::thread thread;
};
} // namespace aComms

namespace zemFuncts
{
// This computer's IPv4 addresses: those of its network interfaces that are up (loopback
// left out), or, when it has none, what its host name resolves to.
std::vector<std::string> getIpAddresses();
// What `hostName` resolves to, IPv4 only, in resolver order (duplicates kept); empty
// when the name does not resolve.
std::vector<std::string> getIpAddresses(const std::string& hostName);
std::vector<std::string> getInterfaceAddresses();
} // namespace zemFuncts
