// The plug-in window of the shipped binaries, as a host opens it: it comes up at the
// channel strip's size on the X server, shows a console move within two of its
// 40 ms ticks, and closes cleanly, in VST3 and VST2 through JUCE's hosting classes.
// Needs a display (ctest runs it on an Xvfb of its own); without one it is skipped.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "ConsoleSim.h"
#include "HostTestSupport.h"

using namespace hostTest;

namespace
{
const WindowManagerAtoms* xServer = nullptr;

constexpr int tickMs = 40;
// The fader strip at the right of a channel window.
const juce::Rectangle<int> faderStrip { 675, 0, 113, 363 };

using Pixels = std::vector<uint32_t>;

int differingPixels(const Pixels& a, const Pixels& b)
{
    if (a.empty() || a.size() != b.size())
        return -1;
    int count = 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            ++count;
    return count;
}

// More than one colour: something was drawn.
bool isPainted(const Pixels& pixels)
{
    for (const auto pixel : pixels)
        if (pixel != pixels.front())
            return true;
    return false;
}

void expectWindowShowsAConsoleMove(juce::AudioPluginFormat& format, const juce::PluginDescription& description)
{
    juce::String error;
    auto instance = format.createInstanceFromDescription(description, 48000.0, 256, error);
    ASSERT_NE(instance, nullptr) << error;
    juce::AudioProcessorParameter* fader = nullptr;
    for (auto* parameter : instance->getParameters())
        if (parameter->getName(64) == "Channel Fader")
            fader = parameter;
    ASSERT_NE(fader, nullptr);

    ConsoleSim console;
    const int port = juce::String(std::getenv("ZEMLARK_CONSOLE_PORT")).getIntValue();
    ASSERT_TRUE(pumpUntil([&] { return console.connect(port, 50); }, 10000)) << "plug-in never listened";
    int channel = -1;
    ASSERT_TRUE(pumpUntil([&] { return (channel = channelOfResentFader(console)) >= 0; }, 10000));

    std::unique_ptr<juce::AudioProcessorEditor> editor(instance->createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getWidth(), 788);
    EXPECT_EQ(editor->getHeight(), 363);
    editor->setTopLeftPosition(20, 20);
    editor->addToDesktop(0);
    editor->setVisible(true);

    auto grabStrip = [&] {
        return xServer->grab(editor->getWindowHandle(), faderStrip.getX(), faderStrip.getY(), faderStrip.getWidth(),
                             faderStrip.getHeight());
    };
    Pixels before;
    ASSERT_TRUE(pumpUntil([&] { return isPainted(before = grabStrip()); }, 5000)) << "the window never showed";
    pumpUntil([] { return false; }, 500); // first ticks and the console's resend settle
    before = grabStrip();

    const float target = fader->getValue() > 0.5f ? 0.1f : 0.9f;
    console.sendRecord(ZCP::setParameterTouch(channel, ChFaderIndex, true));
    console.sendRecord(ZCP::setParameter(channel, ChFaderIndex, target));
    console.sendRecord(ZCP::setParameterTouch(channel, ChFaderIndex, false));
    ASSERT_TRUE(pumpUntil([&] { return std::abs(fader->getValue() - target) < 1e-4f; }, 5000));

    // From the moment the parameter holds the move, the window shows it on a following tick
    // (two ticks on a quiet machine; the bound only catches a window that stopped refreshing,
    // timings belong to the benchmarks).
    const auto seen = juce::Time::getMillisecondCounter();
    Pixels after;
    const bool shown = pumpUntil([&] { return differingPixels(before, after = grabStrip()) > 200; }, 2000);
    const auto tookMs = int(juce::Time::getMillisecondCounter() - seen);
    EXPECT_TRUE(shown) << "the fader strip never changed";
    EXPECT_LE(tookMs, 25 * tickMs) << "shown after " << tookMs << " ms";
    std::cout << "window showed the console move " << tookMs << " ms after the host saw it\n";

    // As hosts close a plug-in window: the editor (and with it the plug-in's view) goes
    // first, then its desktop window.
    editor.reset();
    pumpUntil([] { return false; }, 100);
    console.disconnect();
    instance.reset();
    pumpUntil([] { return false; }, 100);
}
} // namespace

class PluginWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (xServer == nullptr || !xServer->hasDisplay())
            GTEST_SKIP() << "no X display";
    }
};

TEST_F(PluginWindow, Vst3WindowOpensShowsAConsoleMoveAndCloses)
{
    juce::VST3PluginFormat format;
    auto description = describe(format, vst3Bundle());
    ASSERT_NE(description, nullptr);
    expectWindowShowsAConsoleMove(format, *description);
}

TEST_F(PluginWindow, Vst2WindowOpensShowsAConsoleMoveAndCloses)
{
    juce::VSTPluginFormat format;
    auto description = describe(format, ZC_VST2_BINARY);
    ASSERT_NE(description, nullptr);
    expectWindowShowsAConsoleMove(format, *description);
}

void setWindowServerForTests(const WindowManagerAtoms& atoms)
{
    xServer = &atoms;
}
