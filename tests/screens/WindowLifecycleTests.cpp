// Opening and closing the window again and again on a live instance while a
// console keeps moving its controls: nothing may crash, hang or be left behind.
// For leaks run it in a debug AddressSanitizer build, where JUCE's leak detector and
// LeakSanitizer report at exit:
//   cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DZC_ASAN=ON && cmake --build build/asan --target ZCWindowTests
//   tests/support/run-on-own-xvfb.sh -- build/asan/tests/screens/ZCWindowTests
#include "EditorTestSupport.h"

#include "ConsoleSim.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace editorTest;

namespace
{
constexpr int liveChannel = 11;
constexpr int openings = 100;

// Sends touch, value and release records for the channel's controls, round and round.
class MovingConsole
{
public:
    explicit MovingConsole(ConsoleSim& sim) : console(sim)
    {
        mover = std::thread([this] {
            int step = 0;
            while (!stop.load())
            {
                const int control = step % 50;
                const float value = float((step * 37) % 256) / 255.0f;
                console.sendRecord(ZCP::setParameterTouch(liveChannel, control, true));
                console.sendRecord(ZCP::setParameter(liveChannel, control, value));
                console.sendRecord(ZCP::setParameterTouch(liveChannel, control, false));
                ++step;
                sent.store(step);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~MovingConsole()
    {
        stop = true;
        mover.join();
    }

    std::atomic<int> sent { 0 };

private:
    ConsoleSim& console;
    std::atomic<bool> stop { false };
    std::thread mover;
};
} // namespace

TEST(WindowLifecycle, OpeningAndClosingAHundredTimesWhileTheConsoleMovesLeavesTheInstanceWorking)
{
    OpenWindow window(liveChannel);
    auto& state = window.instance.state;
    auto& comms = *state.comms;
    comms.run();
    ConsoleSim console;
    console.keepReceived(false);
    ASSERT_TRUE(console.connect(comms.getListeningPort(), 5000));
    ASSERT_TRUE(consoleTest::pumpMessagesUntil([&] { return comms.consoleAttached(); }, 5000));
    state.startCommsTimer(true);
    state.setPopupHoldOffTime(0);

    {
        MovingConsole moves(console);
        for (int i = 0; i < openings; ++i)
        {
            window.close();
            EXPECT_EQ(window.instance.processor.getActiveEditor(), nullptr);
            consoleTest::pumpMessagesFor(3);
            window.open();
            ASSERT_NE(window.editor, nullptr);
            // Some ticks of every panel's timers, with host calls and pop-ups on the way.
            consoleTest::pumpMessagesFor(i % 10 == 0 ? 90 : 15);
            state.setPopupHoldOffTime(0);
        }
        ASSERT_GT(moves.sent.load(), openings);
    }

    // The instance still mirrors: a last move reaches the parameter and the open window.
    console.sendRecord(ZCP::setParameter(liveChannel, ChFader, 0.5f));
    ASSERT_TRUE(consoleTest::pumpMessagesUntil([&] { return std::abs(state.getVal(ChFader) - 0.5f) < 1e-6f; }, 3000));
    auto& knob = *window.main().getFader().findKnob(ChFader);
    ASSERT_TRUE(consoleTest::pumpMessagesUntil([&] { return std::abs(knob.getValue() - 0.5) < 1.0 / 255.0; }, 2000));

    state.startCommsTimer(false);
    window.close();
    console.disconnect();
    consoleTest::pumpMessagesUntil([&] { return !comms.consoleAttached(); }, 5000);
    window.deliver();
}
