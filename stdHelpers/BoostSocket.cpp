/*
 * Implements the TCP link over a comms base T, either listening for peers or connecting out, in
 * blocking or asynchronous mode. connect builds the endpoint (and the acceptor in listening mode).
 * It then either waits for the peer or arms an accept or connect whose completion runs on the
 * io_context thread. Each completion goes through a shared HandlerGuard and carries an attempt
 * number that connectHandler checks against currentAttempt before installing the socket. Reads and
 * writes take a snapshot of the socket and its generation under the state lock, then block under
 * their own read or write lock. On error they drop only the connection of that generation.
 * IoContextThread and the address helpers at the end support these links.
 */
#include "BoostSocket.h"

#include "ThreadNamer.h"
#include "korLogger.h"

#include <boost/asio/ip/host_name.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace aComms
{
namespace
{
using tcp = boost::asio::ip::tcp;
// Pause between a failed accept or connect and the next try, used only while waitForConnects is
// set.
constexpr auto retryPause = std::chrono::milliseconds(100);
// Number of not-yet-accepted connections the kernel may queue on the listening socket.
constexpr int listenBacklog = 128;

korLogging::korAssert& reporter()
{
    return korLogging::korAssert::getInstance();
}

// Formats an error as category name, colon, numeric value, a space and the message text, for the
// error log.
std::string describe(const boost::system::error_code& error)
{
    return std::string(error.category().name()) + ":" + std::to_string(error.value()) + " " + error.message();
}

// End of file maps to SocketClosedError and a reset maps to SocketResetError; every other read or
// write error becomes LinkReadAborted.
GenericCommsBaseError::ErrorCode codeFor(const boost::system::error_code& error)
{
    if (error == boost::asio::error::eof)
        return GenericCommsBaseError::SocketClosedError;
    if (error == boost::asio::error::connection_reset)
        return GenericCommsBaseError::SocketResetError;
    return GenericCommsBaseError::LinkReadAborted;
}
} // namespace

// The guard is shared with every completion lambda, so it outlives the link; setting owner here is
// what lets those completions reach it.
template <typename T>
BoostSocket<T>::BoostSocket(boost::asio::io_context& contextIn, bool listeningIn, ReceiveCallback callback, std::string linkName)
    : T(linkName, std::move(callback)), context(contextIn), listening(listeningIn), retryTimer(contextIn),
      guard(std::make_shared<HandlerGuard>())
{
    guard->owner = this;
}

template <typename T>
BoostSocket<T>::BoostSocket(boost::asio::io_context& contextIn, bool listeningIn, std::string linkName)
    : BoostSocket(contextIn, listeningIn, ReceiveCallback {}, std::move(linkName))
{
}

// Order matters. Setting closing first makes startAccept, startConnect and the retry timer do
// nothing. Clearing owner under the guard lock waits for a completion already running and turns
// later ones into no-ops. Only then are the connection, acceptor and timer torn down. Exceptions
// are logged here instead of leaving the destructor.
template <typename T>
BoostSocket<T>::~BoostSocket()
{
    {
        std::lock_guard<std::recursive_mutex> lock(this->stateLock);
        closing = true;
    }
    {
        // Waits for a completion that is running now; later ones find no owner.
        std::lock_guard<std::mutex> lock(guard->lock);
        guard->owner = nullptr;
    }
    try
    {
        disconnect();
        {
            std::lock_guard<std::recursive_mutex> lock(this->stateLock);
            closeAcceptorLocked();
            retryTimer.cancel();
        }
        terminateObject();
    }
    catch (const std::exception&)
    {
        reporter().logAssert(false, this->getName(), this->port.load(), "~BoostSocket exceptions", 0, "", 0);
    }
}

// Returns true only for a blocking connect that ends with an installed connection; the
// asynchronous paths and every failure return false.
template <typename T>
bool BoostSocket<T>::connect(unsigned short portIn, std::string addressIn)
{
    const std::string linkName = this->getName();
    reporter().logAssert(false, linkName, 0, "Setup Connect BoostSocket", 0, addressIn, portIn);

    std::lock_guard<std::recursive_mutex> lock(this->stateLock);
    try
    {
        // With no address given, the stored address holds the link name and the endpoint binds to
        // every IPv4 interface.
        this->address = addressIn.empty() ? linkName : addressIn;
        this->port.store(portIn);
        endpoint = std::make_shared<tcp::endpoint>(addressIn.empty() ? tcp::endpoint(tcp::v4(), portIn)
                                                                     : tcp::endpoint(boost::asio::ip::make_address(addressIn), portIn));
        lastError.store(GenericCommsBaseError::NoError);
        boost::system::error_code error;
        if (listening)
        {
            // Any previous acceptor is closed first, so reconnecting a listening link rebinds from
            // scratch.
            closeAcceptorLocked();
            auto newAcceptor = std::make_shared<tcp::acceptor>(context);
            newAcceptor->open(endpoint->protocol());
            newAcceptor->set_option(tcp::acceptor::reuse_address(true));
            newAcceptor->bind(*endpoint);
            newAcceptor->listen(listenBacklog);
            acceptor = newAcceptor;
            // Reads the bound port back, so that connect(0, "") stores the port the kernel
            // actually chose, not 0.
            this->port.store(acceptor->local_endpoint().port());
            if (asynchronous)
            {
                startAcceptLocked();
                return false;
            }
            // This blocking accept runs with the state lock held, so other calls that take that
            // lock wait until a peer arrives or the accept fails.
            tcp::socket peer = acceptor->accept(error);
            // A failed or refused accept returns false, and no new accept is armed in this
            // blocking path.
            if (error || !peerAllowed(peer))
                return false;
            installConnectionLocked(std::move(peer));
            return true;
        }
        if (asynchronous)
        {
            startConnectLocked();
            return false;
        }
        tcp::socket peer(context);
        peer.connect(*endpoint, error);
        if (error)
            return false;
        installConnectionLocked(std::move(peer));
        return true;
    }
    catch (const boost::system::system_error& e)
    {
        // Only address_in_use is reported as LinkAlreadyUsed; every other setup failure, thrown or
        // not, becomes LinkNotOpened, and any acceptor left from this setup is dropped so
        // getListeningPort reports 0.
        lastError.store(e.code() == boost::asio::error::address_in_use ? GenericCommsBaseError::LinkAlreadyUsed
                                                                        : GenericCommsBaseError::LinkNotOpened);
        closeAcceptorLocked();
        KOR_REPORT_ERROR(linkName + " BoostSocket Exception in Connect " + e.what());
    }
    catch (const std::exception& e)
    {
        lastError.store(GenericCommsBaseError::LinkNotOpened);
        closeAcceptorLocked();
        KOR_REPORT_ERROR(linkName + " BoostSocket Exception in Connect " + e.what());
    }
    return false;
}

// Each arm takes a fresh attempt number, so a completion from an older arm finds attempt !=
// currentAttempt in connectHandler and is ignored.
template <typename T>
void BoostSocket<T>::startAcceptLocked()
{
    if (!acceptor || closing)
        return;
    const uint64_t attempt = ++attemptCounter;
    currentAttempt = attempt;
    // The lambda holds the guard, not the link; the accepted peer is passed as an lvalue so
    // connectHandler can move it into the link, and it closes when the lambda returns if it was
    // not moved.
    acceptor->async_accept([guard = guard, attempt](const boost::system::error_code& error, tcp::socket peer) mutable {
        std::lock_guard<std::mutex> lock(guard->lock);
        if (guard->owner)
            guard->owner->connectHandler(attempt, error, peer);
    });
}

// Closes any earlier pending socket first; its completion then comes back with an error or a stale
// attempt number.
template <typename T>
void BoostSocket<T>::startConnectLocked()
{
    if (!endpoint || closing)
        return;
    boost::system::error_code ignored;
    if (pendingConnect)
        pendingConnect->close(ignored);
    pendingConnect = std::make_shared<tcp::socket>(context);
    const uint64_t attempt = ++attemptCounter;
    currentAttempt = attempt;
    // The socket is captured by shared_ptr, so it stays alive until this completion runs, even
    // after pendingConnect is reset or replaced.
    pendingConnect->async_connect(*endpoint, [guard = guard, attempt, connecting = pendingConnect](const boost::system::error_code& error) {
        std::lock_guard<std::mutex> lock(guard->lock);
        if (guard->owner)
            guard->owner->connectHandler(attempt, error, *connecting); // moved from only under the state lock
    });
}

// The listening side waits for the next peer, and the client side dials the endpoint again.
template <typename T>
void BoostSocket<T>::rearmLocked()
{
    if (listening)
        startAcceptLocked();
    else
        startConnectLocked();
}

// Bumping the attempt here makes the timer the only live attempt; an accept or connect completion
// still in flight is then stale.
template <typename T>
void BoostSocket<T>::scheduleRetryLocked()
{
    const uint64_t attempt = ++attemptCounter;
    currentAttempt = attempt;
    retryTimer.expires_after(retryPause);
    // Takes the guard lock before the state lock, the same order connectHandler runs in;
    // cancelling the timer delivers an error, and that wake-up does nothing.
    retryTimer.async_wait([guard = guard, attempt](const boost::system::error_code& error) {
        std::lock_guard<std::mutex> lock(guard->lock);
        if (error || !guard->owner)
            return;
        BoostSocket& link = *guard->owner;
        std::lock_guard<std::recursive_mutex> stateLock(link.stateLock);
        if (!link.closing && attempt == link.currentAttempt)
            link.rearmLocked();
    });
}

// Example: attempt 3 is armed, then cancelConnect sets currentAttempt to 0; when attempt 3
// completes with operation_aborted, 3 != 0, so it returns without touching the link.
template <typename T>
void BoostSocket<T>::connectHandler(uint64_t attempt, const boost::system::error_code& error, tcp::socket& peer)
{
    try
    {
        // The filter is owner code: it runs without the state lock.
        if (!error && listening && !peerAllowed(peer))
        {
            std::lock_guard<std::recursive_mutex> lock(this->stateLock);
            if (!closing && attempt == currentAttempt)
                startAcceptLocked();
            return;
        }

        std::lock_guard<std::recursive_mutex> lock(this->stateLock);
        if (closing || attempt != currentAttempt)
            return; // cancelled or superseded; an accepted peer closes as it goes
        // Resetting to 0 means no further completion can match, so only one completion installs a
        // connection per attempt.
        currentAttempt = 0;
        pendingConnect.reset();
        if (!error)
        {
            installConnectionLocked(std::move(peer));
            return;
        }
        // An aborted operation comes from a cancel or close done on purpose, so it is not retried.
        if (error == boost::asio::error::operation_aborted)
            return;
        KOR_REPORT_ERROR(this->name + " connected error:" + describe(error));
        // Without a retry one failed accept would leave the link deaf until someone calls disconnect().
        if (waitForConnects)
            scheduleRetryLocked();
    }
    catch (const std::exception& e)
    {
        KOR_REPORT_ERROR(this->getName() + " Catch in Aync Connect:" + e.what());
    }
}

// Copies the filter under the lock and calls it without the lock, so a filter change takes effect
// at the next peer. A peer whose remote endpoint cannot be read is refused without consulting the
// filter.
template <typename T>
bool BoostSocket<T>::peerAllowed(tcp::socket& peer)
{
    AcceptFilter filter;
    {
        std::lock_guard<std::recursive_mutex> lock(this->stateLock);
        filter = acceptFilter;
    }
    if (!filter)
        return true;
    boost::system::error_code error;
    const auto remote = peer.remote_endpoint(error);
    if (!error && filter(remote.address()))
        return true;
    std::string line = this->getName() + " refused a connection from "
                       + (error ? std::string("an unknown peer") : remote.address().to_string());
    {
        std::lock_guard<std::recursive_mutex> lock(this->stateLock);
        line += refusalNote;
    }
    // The rate limiter decides whether this refusal line is logged. A refused peer is closed
    // whether or not its line is logged.
    if (refusalLines.admit(line))
        reporter().logAssert(false, line);
    peer.close(error);
    return false;
}

// Takes the socket by value and moves it into a new shared_ptr. Any current connection is closed
// first, so only one connection is live at a time.
template <typename T>
void BoostSocket<T>::installConnectionLocked(tcp::socket peer)
{
    if (!peer.is_open())
    {
        KOR_REPORT_ERROR(this->name + " Couldn't attach to socket:");
        localAddress = notConnectedText;
        return;
    }
    if (socket)
        closeConnectionLocked();
    boost::system::error_code ignored;
    // Blocking mode is what lets the reader and writer threads use read_some, read and write as
    // blocking calls.
    peer.non_blocking(false, ignored);
    peer.set_option(tcp::no_delay(true), ignored);
    // A value of 0 or below keeps the kernel's own buffer size.
    if (sendBufferBytes > 0)
        peer.set_option(boost::asio::socket_base::send_buffer_size(sendBufferBytes), ignored);
    const auto local = peer.local_endpoint(ignored);
    const auto remote = peer.remote_endpoint(ignored);
    localAddress = local.address().to_string();
    // From here on, address holds the peer's address and no longer the one passed to connect.
    this->address = remote.address().to_string();
    socket = std::make_shared<tcp::socket>(std::move(peer));
    this->connectionStarting();
    // Generation first: whoever sees attached also sees the connection it belongs to.
    this->generation.fetch_add(1);
    this->setAttached(true);
    reporter().logAssert(false, this->name, this->port.load(), "connected", 0, "", 0);
}

// Precondition: socket is non-null, and callers check this before calling. Clearing attached first
// means nobody treats the connection as usable while it is shut down.
template <typename T>
void BoostSocket<T>::closeConnectionLocked()
{
    this->setAttached(false);
    boost::system::error_code ignored;
    // Shutting down wakes a reader or writer blocked on it; the last of them to let go closes it,
    // so its descriptor cannot be reused under their feet.
    socket->shutdown(tcp::socket::shutdown_both, ignored);
    socket.reset();
}

template <typename T>
void BoostSocket<T>::closeAcceptorLocked()
{
    if (!acceptor)
        return;
    // Zeroing the attempt makes a pending accept completion stale before the acceptor is closed
    // under it.
    currentAttempt = 0;
    boost::system::error_code ignored;
    acceptor->close(ignored);
    acceptor.reset();
}

// The recursive state lock lets disconnect call this while it already holds the lock.
template <typename T>
void BoostSocket<T>::cancelConnect()
{
    std::lock_guard<std::recursive_mutex> lock(this->stateLock);
    try
    {
        currentAttempt = 0;
        retryTimer.cancel();
        boost::system::error_code ignored;
        if (listening)
        {
            // The acceptor is cancelled but stays open, so a later startAcceptLocked can reuse it.
            if (acceptor)
                acceptor->cancel(ignored);
        }
        else if (pendingConnect)
        {
            pendingConnect->close(ignored);
            pendingConnect.reset();
        }
        reporter().logAssert(false, this->name, this->port.load(), "connect cancelled", 0, "", 0);
    }
    catch (const std::exception& e)
    {
        KOR_REPORT_ERROR(this->name + " BoostSocket Exception cancelConnect " + e.what());
    }
}

// Order: pending attempts are cancelled before the connection closes. Re-arming comes after that,
// so the new wait cannot be cancelled by this same call.
template <typename T>
void BoostSocket<T>::disconnect()
{
    std::lock_guard<std::recursive_mutex> lock(this->stateLock);
    try
    {
        cancelConnect();
        if (socket)
            closeConnectionLocked();
        reporter().logAssert(false, this->name, this->port.load(), " disconnected", 0, "", 0);
        // Re-arming needs the acceptor in listening mode. After closeAcceptorLocked,
        // startAcceptLocked finds no acceptor and does nothing.
        if (waitForConnects && !closing)
            rearmLocked();
        localAddress = notConnectedText;
    }
    catch (const std::exception& e)
    {
        KOR_REPORT_ERROR(this->name + " BoostSocket Exception disconenct " + e.what());
    }
}

template <typename T>
void BoostSocket<T>::endSocket()
{
    std::lock_guard<std::recursive_mutex> lock(this->stateLock);
    // Cleared before disconnect, so disconnect does not arm a new accept or connect.
    waitForConnects = false;
    disconnect();
    // Closing the listening socket too: a console trying later is refused rather than left in the backlog.
    closeAcceptorLocked();
}

// Clears waitForConnects first, so the disconnect here never re-arms.
template <typename T>
void BoostSocket<T>::terminateObject()
{
    {
        std::lock_guard<std::recursive_mutex> lock(this->stateLock);
        waitForConnects = false;
        if (socket)
            disconnect();
    }
    // Without the state lock: a worker that is finishing may still need it.
    T::terminateObject();
}

// Example: a reader fails on generation 4 after a new connection raised the generation to 5; 4 !=
// 5, so the new connection stays open.
template <typename T>
void BoostSocket<T>::dropConnection(uint64_t connectionGeneration)
{
    std::lock_guard<std::recursive_mutex> lock(this->stateLock);
    if (socket && connectionGeneration == this->generation.load())
        disconnect();
}

// The socket and the generation are read under one lock, so the pair always belongs to the same
// connection.
template <typename T>
void BoostSocket<T>::connectionSnapshot(std::shared_ptr<tcp::socket>& current, uint64_t& connectionGeneration) const
{
    std::lock_guard<std::recursive_mutex> lock(this->stateLock);
    current = socket;
    connectionGeneration = this->generation.load();
}

// Returns what a single read_some delivers, which can be fewer than count bytes;
// connectionGeneration tells the caller which connection those bytes came from.
template <typename T>
int BoostSocket<T>::readAvailable(unsigned char* buffer, int count, uint64_t& connectionGeneration)
{
    std::shared_ptr<tcp::socket> current;
    connectionSnapshot(current, connectionGeneration);
    if (!current)
        throw GenericCommsBaseError(GenericCommsBaseError::SocketNotOpen);
    boost::system::error_code error;
    size_t received = 0;
    {
        // Only the read lock is held while blocked, so disconnect can still take the state lock
        // and shut the socket down to wake this read.
        std::lock_guard<std::recursive_mutex> lock(this->readLock);
        received = current->read_some(boost::asio::buffer(buffer, size_t(count)), error);
    }
    if (error)
    {
        dropConnection(connectionGeneration);
        throw GenericCommsBaseError(codeFor(error));
    }
    return int(received);
}

// asio::read loops until all count bytes arrive or an error occurs, so success always returns
// count.
template <typename T>
int BoostSocket<T>::readBytes(unsigned char* buffer, int count)
{
    std::shared_ptr<tcp::socket> current;
    uint64_t connectionGeneration = 0;
    connectionSnapshot(current, connectionGeneration);
    if (!current)
        throw GenericCommsBaseError(GenericCommsBaseError::SocketNotOpen);
    boost::system::error_code error;
    {
        std::lock_guard<std::recursive_mutex> lock(this->readLock);
        boost::asio::read(*current, boost::asio::buffer(buffer, size_t(count)), error);
    }
    if (error)
    {
        dropConnection(connectionGeneration);
        throw GenericCommsBaseError(codeFor(error));
    }
    return count;
}

template <typename T>
int BoostSocket<T>::writeBytes(const unsigned char* buffer, int count)
{
    std::shared_ptr<tcp::socket> current;
    uint64_t connectionGeneration = 0;
    connectionSnapshot(current, connectionGeneration);
    if (!current)
    {
        KOR_REPORT_ERROR(this->getName() + " BoostSocket Exception in Write " + GenericCommsBaseError::messageFor(GenericCommsBaseError::SocketNotOpen));
        throw GenericCommsBaseError(GenericCommsBaseError::SocketNotOpen);
    }
    writeAll(*current, connectionGeneration, buffer, count);
    return count;
}

// Returns false without writing when that connection is gone or was replaced, so data meant for an
// old peer never reaches a new one.
template <typename T>
bool BoostSocket<T>::writeToConnection(uint64_t connectionGeneration, const unsigned char* buffer, int count)
{
    std::shared_ptr<tcp::socket> current;
    uint64_t currentGeneration = 0;
    connectionSnapshot(current, currentGeneration);
    if (!current || currentGeneration != connectionGeneration)
        return false;
    writeAll(*current, connectionGeneration, buffer, count);
    return true;
}

// The write lock serialises writers, so two buffers never interleave on the wire.
template <typename T>
void BoostSocket<T>::writeAll(tcp::socket& current, uint64_t connectionGeneration, const unsigned char* buffer, int count)
{
    boost::system::error_code error;
    {
        std::lock_guard<std::recursive_mutex> lock(this->writeLock);
        boost::asio::write(current, boost::asio::buffer(buffer, size_t(count)), error);
    }
    if (error)
    {
        KOR_REPORT_ERROR(this->getName() + " BoostSocket Exception in Write " + error.message());
        dropConnection(connectionGeneration);
        throw GenericCommsBaseError(codeFor(error));
    }
}

// Drops the connection before logging and rethrowing, so the caller's catch already sees the link
// detached.
template <typename T>
void BoostSocket<T>::failRead(uint64_t connectionGeneration, const GenericCommsBaseError& error)
{
    dropConnection(connectionGeneration);
    KOR_REPORT_ERROR(this->getName() + " BoostSocket Exception in Read " + error.what());
    throw error;
}

// Example: timeoutMs 500 and count 8, with only 6 bytes arriving in time, gives ReadTimeout and
// drops the connection. A null socket goes straight to failRead, which does not return.
template <typename T>
int BoostSocket<T>::readDataWithTimeout(unsigned char* buffer, int count, int timeoutMs)
{
    std::shared_ptr<tcp::socket> current;
    uint64_t connectionGeneration = 0;
    connectionSnapshot(current, connectionGeneration);
    if (!current)
        failRead(connectionGeneration, GenericCommsBaseError(GenericCommsBaseError::SocketNotOpen));

    // Waiting with poll() and reading directly leaves nothing pending once we return.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int received = 0;
    int osError = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(this->readLock);
        const int fd = current->native_handle();
        while (received < count && osError == 0)
        {
            // Rounding up keeps a last fraction of a millisecond from becoming 0, which would end
            // the wait early; for example, 2.3 ms left gives a 3 ms poll.
            const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
            if (remaining <= 0)
                break;
            pollfd request { fd, POLLIN, 0 };
            const int ready = ::poll(&request, 1, int(remaining));
            // EINTR, like a poll that times out with 0 ready, just loops to recompute the time
            // left.
            if (ready < 0 && errno != EINTR)
                osError = errno;
            if (ready <= 0)
                continue;
            // Reads at most what is still missing, so the buffer never overflows past count.
            const ssize_t got = ::recv(fd, buffer + received, size_t(count - received), 0);
            if (got > 0)
                received += int(got);
            else if (got == 0)
                osError = -1;
            else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
                osError = errno;
        }
    }
    // An OS failure goes to the caller as it is, without dropping the connection.
    if (osError == -1)
        throw boost::system::system_error(boost::asio::error::eof);
    if (osError != 0)
        throw boost::system::system_error(boost::system::error_code(osError, boost::system::system_category()));
    if (received < count)
        failRead(connectionGeneration, GenericCommsBaseError(GenericCommsBaseError::ReadTimeout));
    return count;
}

template <typename T>
void BoostSocket<T>::setWaitForConnects(bool wait)
{
    std::lock_guard<std::recursive_mutex> lock(this->stateLock);
    waitForConnects = wait;
}

template <typename T>
void BoostSocket<T>::setAsynConnect(bool asynchronousIn)
{
    std::lock_guard<std::recursive_mutex> lock(this->stateLock);
    asynchronous = asynchronousIn;
}

// Filter and note are stored together under the lock, and peerAllowed reads each under the same
// lock.
template <typename T>
void BoostSocket<T>::setAcceptFilter(AcceptFilter filter, std::string refusalNoteIn)
{
    std::lock_guard<std::recursive_mutex> lock(this->stateLock);
    acceptFilter = std::move(filter);
    refusalNote = std::move(refusalNoteIn);
}

template <typename T>
std::shared_ptr<boost::asio::ip::tcp::socket> BoostSocket<T>::getRawSocket() const
{
    std::lock_guard<std::recursive_mutex> lock(this->stateLock);
    return socket;
}

template <typename T>
std::string BoostSocket<T>::getLocalIP() const
{
    std::lock_guard<std::recursive_mutex> lock(this->stateLock);
    return localAddress;
}

// Asks the acceptor itself, so after port 0 was requested this reports the port the kernel
// assigned.
template <typename T>
int BoostSocket<T>::getListeningPort() const
{
    std::lock_guard<std::recursive_mutex> lock(this->stateLock);
    if (!acceptor || !acceptor->is_open())
        return 0;
    boost::system::error_code error;
    const auto local = acceptor->local_endpoint(error);
    return error ? 0 : int(local.port());
}

// These are the only instantiations; the header declares them extern so other files do not
// instantiate the template again.
template class BoostSocket<GenericCommsBuffered>;
template class BoostSocket<GenericCommsUnbuffered>;

// The work guard keeps run() from returning while no operation is pending. The header declares
// context before work, so context exists when the guard is built from it.
IoContextThread::IoContextThread(std::string threadName)
    : work(std::make_unique<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>>(context.get_executor()))
{
    thread = std::thread([this, threadName] {
        CThreadNamer namer(threadName.c_str());
        for (;;)
        {
            // An exception thrown from a completion is logged and run() is called again; only a
            // normal return, after stop, ends the thread.
            try
            {
                context.run();
                return;
            }
            catch (const std::exception& e)
            {
                KOR_REPORT_ERROR(threadName + " exception in a completion: " + e.what());
            }
        }
    });
}

IoContextThread::~IoContextThread()
{
    stop();
}

// Dropping the guard and stopping the context makes run() return. The joinable check lets stop run
// again from the destructor after an explicit call.
void IoContextThread::stop()
{
    work.reset();
    context.stop();
    if (thread.joinable())
        thread.join();
}
} // namespace aComms

namespace zemFuncts
{
// Resolves with an empty service name and keeps each address whose text holds a dot, as dotted
// IPv4 text does.
std::vector<std::string> getIpAddresses(const std::string& hostName)
{
    std::vector<std::string> addresses;
    try
    {
        boost::asio::io_context context;
        boost::asio::ip::tcp::resolver resolver(context);
        for (const auto& entry : resolver.resolve(hostName, ""))
        {
            const std::string text = entry.endpoint().address().to_string();
            if (text.find('.') != std::string::npos)
                addresses.push_back(text);
        }
    }
    catch (const std::exception&)
    {
        // What was gathered before the failure is the answer.
    }
    return addresses;
}

// The addresses of the network interfaces that are up, loopback left out: what a
// console on the studio network can reach. Resolving the host name is not enough:
// Debian maps it to 127.0.1.1.
std::vector<std::string> getInterfaceAddresses()
{
    std::vector<std::string> addresses;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return addresses;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next)
    {
        // Only entries with an IPv4 address are used; an interface without an address is skipped.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        if ((entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        // An address already in the list is skipped, so each address appears once even when
        // getifaddrs reports it more than once.
        if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof(text)) != nullptr
            && std::find(addresses.begin(), addresses.end(), text) == addresses.end())
            addresses.emplace_back(text);
    }
    ::freeifaddrs(list);
    return addresses;
}

// Interface addresses are preferred. The host-name lookup is used only when none qualify, and a
// failure there yields an empty list.
std::vector<std::string> getIpAddresses()
{
    auto addresses = getInterfaceAddresses();
    if (!addresses.empty())
        return addresses;
    try
    {
        return getIpAddresses(boost::asio::ip::host_name());
    }
    catch (const std::exception&)
    {
        return {};
    }
}
} // namespace zemFuncts
