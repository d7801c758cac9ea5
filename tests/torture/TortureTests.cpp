// What hosts and networks do to a plug-in, many rounds in one program: sample rates and
// block sizes (zero-length blocks and blocks larger than prepared among them), audio
// on its own thread while the message thread and another thread set parameters, text
// conversions of random values, the window opened and closed while all of that runs,
// state saved, restored and saved again, a full desk of instances made and destroyed,
// and all of it while a console on the loopback link moves controls and reconnects.
//
//   ZC_TORTURE_ROUNDS=200 ctest -R Torture     a longer run (CI runs 5 rounds)
#include "../instance/ConsoleTestSupport.h"

#include "ConsoleSim.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using namespace consoleTest;

namespace
{
constexpr int liveInstances = 4;     // channels 10..13, alive for the whole run
constexpr int firstLiveChannel = 10;
constexpr int deskSize = 65;         // instances made and destroyed in a round

int roundsToRun()
{
    if (const char* text = std::getenv("ZC_TORTURE_ROUNDS"))
        return std::max(1, std::atoi(text));
    return 5;
}

// Moves controls of the live channels from a thread of its own until stopped.
class BusyConsole
{
public:
    explicit BusyConsole(ConsoleSim& consoleIn) : console(consoleIn)
    {
        thread = std::thread([this] {
            std::mt19937 random(7);
            while (!stop)
            {
                const int channel = firstLiveChannel + int(random() % liveInstances);
                const int control = int(random() % 50);
                const float value = float(random() % 1001) / 1000.0f;
                if (random() % 4 == 0)
                    console.sendRecord(ZCP::setParameterTouch(channel, control, random() % 2 == 0));
                console.sendRecord(ZCP::setParameter(channel, control, value));
                ++sent;
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        });
    }
    ~BusyConsole()
    {
        stop = true;
        thread.join();
    }
    std::atomic<int> sent { 0 };

private:
    ConsoleSim& console;
    std::atomic<bool> stop { false };
    std::thread thread;
};

// Random audio through processBlock in blocks of many sizes; counts blocks whose output
// differs from their input (the plug-in passes audio through untouched).
struct AudioRun
{
    int blocks = 0;
    int changed = 0;
};

AudioRun runAudio(ZemlarkControlAudioProcessor& processor, int preparedBlock, std::mt19937& random,
                  const std::atomic<bool>& stop)
{
    AudioRun run;
    const int sizes[] = { 0, 1, preparedBlock, preparedBlock * 2 + 3, 17 };
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    juce::MidiBuffer midi;
    while (!stop)
    {
        const int size = sizes[random() % std::size(sizes)];
        juce::AudioBuffer<float> buffer(2, size);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < size; ++i)
                buffer.setSample(c, i, sample(random));
        juce::AudioBuffer<float> original(buffer);
        processor.processBlock(buffer, midi);
        ++run.blocks;
        for (int c = 0; c < 2; ++c)
            if (size > 0 && std::memcmp(buffer.getReadPointer(c), original.getReadPointer(c), size_t(size) * sizeof(float)) != 0)
            {
                ++run.changed;
                break;
            }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return run;
}

juce::MemoryBlock saveState(ZemlarkControlAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block;
}
} // namespace

TEST(Torture, ManyRoundsOfWhatHostsAndNetworksDoToThePlugIn)
{
    std::vector<std::unique_ptr<Instance>> live;
    for (int i = 0; i < liveInstances; ++i)
    {
        const int channel = firstLiveChannel + i;
        live.push_back(std::make_unique<Instance>(ZCP::noChannel));
        ASSERT_TRUE(live.back()->state.comms->lockChannel(channel, 1, true, false));
        live.back()->state.setNewChannel(channel, 1);
        live.back()->state.setPopupHoldOffTime(0);
    }
    juce::SharedResourcePointer<CommsManagerInterface> commsPointer; // outlives the instances
    auto& comms = *commsPointer;
    comms.run();
    ConsoleSim console;
    console.keepReceived(false);
    for (auto& instance : live)
        instance->state.startCommsTimer(true);

    std::mt19937 random(2026);
    const double rates[] = { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
    const int blockSizes[] = { 1, 32, 64, 256, 512, 1024, 4096 };
    const int rounds = roundsToRun();

    for (int round = 0; round < rounds; ++round)
    {
        SCOPED_TRACE("round " + std::to_string(round));
        // The console (re)connects every round.
        console.disconnect();
        ASSERT_TRUE(console.connect(comms.getListeningPort(), 5000));
        ASSERT_TRUE(pumpMessagesUntil([&] { return comms.consoleAttached(); }, 10000));
        auto moves = std::make_unique<BusyConsole>(console);

        auto& subject = *live[size_t(round % liveInstances)];
        auto& processor = subject.processor;
        const double rate = rates[random() % std::size(rates)];
        const int block = blockSizes[random() % std::size(blockSizes)];
        processor.prepareToPlay(rate, block);

        // Audio on its own thread; a second thread sets every parameter over and over.
        std::atomic<bool> stop { false };
        AudioRun audio;
        std::thread audioThread([&] {
            std::mt19937 audioRandom { unsigned(round) };
            audio = runAudio(processor, block, audioRandom, stop);
        });
        std::thread setter([&] {
            std::mt19937 setterRandom { unsigned(round) + 100 };
            while (!stop)
                for (auto* parameter : subject.state.parameters)
                    parameter->setValue(float(setterRandom() % 1001) / 1000.0f);
        });

        // Meanwhile on the message thread: gestures, text conversions, the window.
        for (int pass = 0; pass < 3; ++pass)
        {
            for (auto* parameter : subject.state.parameters)
            {
                const float value = float(random() % 1001) / 1000.0f;
                parameter->beginChangeGesture();
                parameter->setValueNotifyingHost(value);
                parameter->endChangeGesture();
                const auto text = parameter->getText(value, 1024);
                const float back = parameter->getValueForText(text);
                EXPECT_TRUE(std::isfinite(back) && back >= 0.0f && back <= 1.0f)
                    << parameter->getName(64) << " \"" << text << "\" -> " << back;
                EXPECT_FALSE(parameter->getText(parameter->getValue(), 8).isEmpty()) << parameter->getName(64);
            }
            std::unique_ptr<juce::AudioProcessorEditor> window(processor.createEditorIfNeeded());
            ASSERT_NE(window, nullptr);
            pumpMessagesFor(pass == 0 ? 60 : 20); // the window's timers follow the moves
            auto image = window->createComponentSnapshot(window->getLocalBounds());
            EXPECT_TRUE(image.isValid());
            window.reset();
            pumpMessagesFor(5);
        }

        // A full desk made and destroyed while the live instances keep running.
        {
            std::vector<std::unique_ptr<ZemlarkControlAudioProcessor>> desk;
            for (int i = 0; i < deskSize; ++i)
                desk.push_back(std::make_unique<ZemlarkControlAudioProcessor>());
            pumpMessagesFor(20);
            for (size_t i = 0; i < desk.size(); i += 2)
                desk[i].reset(); // half in creation order, then the rest in reverse
            while (!desk.empty())
                desk.pop_back();
        }

        stop = true;
        audioThread.join();
        setter.join();
        EXPECT_GT(audio.blocks, 10);
        EXPECT_EQ(audio.changed, 0) << "audio was changed on its way through";

        EXPECT_GT(moves->sent.load(), 0);
        moves.reset(); // the state check needs a still console
        // Records of a channel are applied in order: once a last fader value off the moves'
        // grid has arrived, every earlier move of the subject's channel has too, however
        // slow the machine.
        const int subjectChannel = firstLiveChannel + round % liveInstances;
        constexpr float settledFader = 0.1234f;
        auto* fader = subject.state.parameters[size_t(ZemControls::ChFader)];
        console.sendRecord(ZCP::setParameter(subjectChannel, int(ZemControls::ChFader), settledFader));
        ASSERT_TRUE(pumpMessagesUntil([&] { return std::abs(fader->getValue() - settledFader) < 1.0e-4f; }, 20000))
            << "the console's last move never arrived";
        pumpMessagesFor(20);

        // State: saved, restored, saved again byte-identical, and the channel kept.
        const auto first = saveState(processor);
        processor.setStateInformation(first.getData(), int(first.getSize()));
        const auto second = saveState(processor);
        EXPECT_EQ(first, second) << "a restored state saves differently";
        EXPECT_EQ(subject.state.channel.load(), subjectChannel);
        pumpMessagesFor(10);
    }

    console.disconnect();
    for (auto& instance : live)
        instance->state.startCommsTimer(false);
    for (int i = 0; i < liveInstances; ++i)
        comms.lockChannel(firstLiveChannel + i, 1, false, false);
    live.clear();
    pumpMessagesFor(20);
    const auto usage = comms.getChannelUsageCopy();
    for (int channel = 0; channel < ZCP::numChannels; ++channel)
        EXPECT_FALSE(usage.inUse.test(channel)) << "channel " << channel << " still claimed";
}
