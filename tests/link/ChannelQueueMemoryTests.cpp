// A full channel queue holds about the bytes it is bounded to, counted as the heap
// really hands them out: every allocation made on the filling thread is weighed with
// the allocator's own size of it. Its own program: it replaces the global operator new.
#include "ManagerTestSupport.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <new>
#include <string>

namespace
{
thread_local bool weighing = false;
thread_local long long heldBytes = 0;

// The allocator's chunk: what it can hand out plus its header.
long long chunkBytes(void* p)
{
    return p != nullptr ? static_cast<long long>(malloc_usable_size(p) + sizeof(void*)) : 0;
}
} // namespace

void* operator new(std::size_t size)
{
    void* p = std::malloc(size != 0 ? size : 1);
    if (p == nullptr)
        throw std::bad_alloc();
    if (weighing)
        heldBytes += chunkBytes(p);
    return p;
}

void operator delete(void* p) noexcept
{
    if (weighing)
        heldBytes -= chunkBytes(p);
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    operator delete(p);
}

using namespace managerTest;

TEST(ChannelQueueMemory, AFullChannelQueueHoldsAboutItsBoundWhateverTheRecords)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocators size chunks their own way; weighed in the plain build";
#endif
    struct Case
    {
        const char* what;
        std::shared_ptr<CommsBlock> (*make)(int channel);
    };
    const Case cases[] {
        { "parameter records (a fader ride)",
          [](int channel) { return frameOf(ZCP::setParameter(channel, 36, 0.5f)); } },
        { "console messages of 200 bytes",
          [](int channel) {
              return ZCP::makeBlock(ZCP::zemCommand(ZCP::consoleMessage,
                                                    reinterpret_cast<const uint8_t*>(std::string(200, 'x').data()),
                                                    200, channel));
          } },
        { "the largest records", [](int channel) { return frameOfBytes(std::vector<unsigned char>(ZCP::largestRecordSize - CommsBlock::prefixBytes, 1)); } },
    };
    constexpr int channel = 9;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        CommsManagerInterface comms(fastSettings());
        ASSERT_TRUE(comms.lockChannel(channel, 1, true, false));
        int queued = 0;
        heldBytes = 0;
        weighing = true;
        while (queued < 100000 && comms.addToChannelQ(channel, c.make(channel)))
            ++queued;
        weighing = false;
        const double held = double(heldBytes);
        const double bound = double(CommsManager::channelQueueBytes);
        EXPECT_GT(queued, 0);
        EXPECT_LE(held, bound * 1.02) << queued << " blocks hold " << held << " bytes";
        EXPECT_GE(held, bound * 0.9) << queued << " blocks hold " << held << " bytes: the queue is full well below its bound";
        RecordProperty(std::string("bytesHeld_") + std::to_string(&c - cases), std::to_string(heldBytes));
        comms.lockChannel(channel, 1, false, false);
    }
}
