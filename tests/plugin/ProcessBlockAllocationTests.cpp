// The audio callback must never allocate nor block: every operator new, and every call
// that can wait (mutex, condition variable, semaphore, sleep, yield, socket and file
// I/O, raw system calls), made on the counting thread while a block runs is counted.
// This program replaces those functions for the whole process and forwards them.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "ConsoleSim.h"
#include "PluginProcessor.h"

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <new>
#include <thread>

namespace
{
thread_local bool countingThisThread = false;
std::atomic<int> allocationsWhileCounting { 0 };

void* allocate(std::size_t size)
{
    if (countingThisThread)
        ++allocationsWhileCounting;
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}
} // namespace

// ---- Calls that can block, counted on the counting thread ----

namespace
{
std::atomic<int> blockingCallsWhileCounting { 0 };
std::atomic<const char*> lastBlockingCall { "" };
} // namespace

// Under the sanitizers these are theirs (their own interceptors), and the tests skip.
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
namespace
{
void countBlocking(const char* name)
{
    if (countingThisThread)
    {
        ++blockingCallsWhileCounting;
        lastBlockingCall.store(name);
    }
}

template <typename F>
F next(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
} // namespace

#define ZC_FORWARD(ret, name, params, args)                                                                            \
    extern "C" ret name params                                                                                         \
    {                                                                                                                  \
        static auto real = next<ret(*) params>(#name);                                                                 \
        countBlocking(#name);                                                                                          \
        return real args;                                                                                              \
    }

ZC_FORWARD(int, pthread_mutex_lock, (pthread_mutex_t * m), (m))
ZC_FORWARD(int, pthread_rwlock_rdlock, (pthread_rwlock_t * l), (l))
ZC_FORWARD(int, pthread_rwlock_wrlock, (pthread_rwlock_t * l), (l))
ZC_FORWARD(int, pthread_cond_wait, (pthread_cond_t * c, pthread_mutex_t* m), (c, m))
ZC_FORWARD(int, pthread_cond_timedwait, (pthread_cond_t * c, pthread_mutex_t* m, const struct timespec* t), (c, m, t))
ZC_FORWARD(int, pthread_cond_clockwait, (pthread_cond_t * c, pthread_mutex_t* m, clockid_t k, const struct timespec* t), (c, m, k, t))
ZC_FORWARD(int, sem_wait, (sem_t * s), (s))
ZC_FORWARD(int, nanosleep, (const struct timespec* a, struct timespec* b), (a, b))
ZC_FORWARD(int, clock_nanosleep, (clockid_t k, int f, const struct timespec* a, struct timespec* b), (k, f, a, b))
ZC_FORWARD(int, usleep, (useconds_t u), (u))
ZC_FORWARD(int, sched_yield, (), ())
ZC_FORWARD(ssize_t, write, (int fd, const void* b, size_t n), (fd, b, n))
ZC_FORWARD(ssize_t, read, (int fd, void* b, size_t n), (fd, b, n))
ZC_FORWARD(ssize_t, send, (int fd, const void* b, size_t n, int f), (fd, b, n, f))
ZC_FORWARD(ssize_t, sendto, (int fd, const void* b, size_t n, int f, const struct sockaddr* a, socklen_t l), (fd, b, n, f, a, l))
ZC_FORWARD(ssize_t, recv, (int fd, void* b, size_t n, int f), (fd, b, n, f))
ZC_FORWARD(ssize_t, recvfrom, (int fd, void* b, size_t n, int f, struct sockaddr* a, socklen_t* l), (fd, b, n, f, a, l))

// Raw system calls (futex waits of inlined locks among them), forwarded with their six
// register arguments.
extern "C" long syscall(long number, ...)
{
    static auto real = next<long (*)(long, ...)>("syscall");
    va_list list;
    va_start(list, number);
    long a[6];
    for (auto& v : a)
        v = va_arg(list, long);
    va_end(list);
    countBlocking("syscall");
    return real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}
#endif

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

namespace juce
{
// The framework's own step of its message loop: dispatches one waiting message.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
class PlayingHost : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying(true);
        info.setIsRecording(true);
        info.setTimeInSeconds(3723.5);
        info.setFrameRate(FrameRate().withBaseRate(30).withDrop());
        return info;
    }
};

class CountAllocations
{
public:
    CountAllocations()
    {
        allocationsWhileCounting = 0;
        blockingCallsWhileCounting = 0;
        countingThisThread = true;
    }
    ~CountAllocations() { countingThisThread = false; }
    int count() const { return allocationsWhileCounting.load(); }
    int blockingCalls() const { return blockingCallsWhileCounting.load(); }
};
} // namespace

TEST(AudioCallback, ProcessBlockWithThePlayPositionDoesNotAllocate)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's own operator new takes precedence; counted in the plain build";
#endif
    ZemlarkControlAudioProcessor processor;
    PlayingHost host;
    processor.setPlayHead(&host);
    processor.prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    buffer.clear();
    juce::MidiBuffer midi;

    {
        CountAllocations counter;
        for (int block = 0; block < 100; ++block)
            processor.processBlock(buffer, midi);
        EXPECT_EQ(counter.count(), 0);
    }

    // The counter itself works: an allocation on this thread is seen.
    {
        CountAllocations counter;
        auto* probe = new int(5);
        delete probe;
        EXPECT_EQ(counter.count(), 1);
    }
    processor.setPlayHead(nullptr);
}

TEST(AudioCallback, TheCountersSeeEveryKindOfBlockingCall)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers replace these functions themselves";
#endif
    std::mutex mutex;
    CountAllocations counter;
    { std::lock_guard<std::mutex> guard(mutex); }          // pthread_mutex_lock
    std::this_thread::sleep_for(std::chrono::microseconds(1)); // nanosleep
    std::this_thread::yield();                              // sched_yield
    EXPECT_GE(counter.blockingCalls(), 3) << "last seen: " << lastBlockingCall.load();
}

// A long run of audio blocks on an audio thread of its own while a console on the
// loopback link moves the instance's controls all the time: the moves are applied by
// the console clock and told to the host on the message thread (a host that calls
// plug-ins from its GUI thread), and the audio thread neither allocates nor blocks.
TEST(AudioCallback, ALongRunWithTheConsoleBusyNeverAllocatesNorBlocks)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers replace these functions themselves";
#endif
    constexpr int channel = 6;
    ZemlarkControlAudioProcessor processor;
    for (int id : { 0, 1, 2 })
        processor.stopInstanceTimer(id);
    auto& comms = processor.comms;
    comms->run();
    ASSERT_TRUE(comms->lockChannel(channel, 1, true, false));
    processor.consoleState.setNewChannel(channel, 1);
    processor.consoleState.setPopupHoldOffTime(0);
    processor.consoleState.setHostCallRoute(HostNotifier::Route::messageThread);
    ConsoleSim console;
    ASSERT_TRUE(console.connect(comms->getListeningPort(), 5000));
    processor.consoleState.startCommsTimer(true);

    PlayingHost host;
    processor.setPlayHead(&host);
    processor.prepareToPlay(48000.0, 64);

    std::atomic<bool> audioDone { false };
    std::atomic<int> allocations { -1 };
    std::atomic<int> blocking { -1 };
    std::atomic<const char*> lastCall { "" };
    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, 64);
        buffer.clear();
        juce::MidiBuffer midi;
        processor.processBlock(buffer, midi); // first use of each lazily resolved symbol
        {
            CountAllocations counter;
            for (int block = 0; block < 3000; ++block) // about four seconds of 64-sample blocks
            {
                processor.processBlock(buffer, midi);
                countingThisThread = false;
                std::this_thread::sleep_for(std::chrono::microseconds(1333));
                countingThisThread = true;
            }
            allocations = counter.count();
            blocking = counter.blockingCalls();
            lastCall = lastBlockingCall.load();
        }
        audioDone = true;
    });

    const int fader = int(ChFader);
    int moves = 0;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!audioDone && std::chrono::steady_clock::now() < giveUp)
    {
        console.sendRecord(ZCP::setParameter(channel, fader, (moves++ % 2 == 0) ? 0.25f : 0.75f));
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
        while (std::chrono::steady_clock::now() < until)
            if (!juce::dispatchNextMessageOnSystemQueue(true))
                std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    audio.join();
    processor.consoleState.startCommsTimer(false);
    processor.setPlayHead(nullptr);
    comms->lockChannel(channel, 1, false, false);

    EXPECT_GT(moves, 500) << "the console was not busy";
    EXPECT_TRUE(processor.consoleState.getConsoleMove(ChFader)) << "no console move reached the instance";
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_EQ(blocking.load(), 0) << "last blocking call: " << lastCall.load();
}
