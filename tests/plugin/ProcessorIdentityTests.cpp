// The processor as a host sees it: identity, buses, parameters and pass-through audio.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <set>

#include "DebugOutput.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

namespace
{
// Gives each test a fresh processor owned by a unique_ptr, which destroys it when the test ends.
std::unique_ptr<ZemlarkControlAudioProcessor> makeProcessor()
{
    return std::make_unique<ZemlarkControlAudioProcessor>();
}

// Gives the string ID when the parameter derives from AudioProcessorParameterWithID and an empty
// string otherwise, so a parameter of another kind fails the ID comparisons instead of being
// dereferenced as the wrong type.
juce::String idOf(juce::AudioProcessorParameter* parameter)
{
    auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter);
    return withId != nullptr ? withId->paramID : juce::String();
}
} // namespace

TEST(Processor, ReportsItsIdentity)
{
    auto processor = makeProcessor();
    EXPECT_EQ(processor->getName(), "ZemlarkControl");
    EXPECT_FALSE(processor->acceptsMidi());
    EXPECT_FALSE(processor->producesMidi());
    EXPECT_FALSE(processor->isMidiEffect());
    EXPECT_EQ(processor->getTailLengthSeconds(), 0.0);
    EXPECT_EQ(processor->getNumPrograms(), 1);
    EXPECT_EQ(processor->getCurrentProgram(), 0);
    EXPECT_EQ(processor->getProgramName(0), "");
    EXPECT_TRUE(processor->hasEditor());
    EXPECT_EQ(processor->getBus(true, 0)->getName(), "Input");
    EXPECT_EQ(processor->getBus(false, 0)->getName(), "Output");
    // Two channels on each side is the layout a host sees before it asks for any change.
    EXPECT_EQ(processor->getTotalNumInputChannels(), 2);
    EXPECT_EQ(processor->getTotalNumOutputChannels(), 2);
}

TEST(Processor, OffersMonoAndStereoOnly)
{
    auto processor = makeProcessor();
    using Set = juce::AudioChannelSet;
    // Each case is checked on its own, with one input and one output bus. Only matching
    // mono-to-mono and stereo-to-stereo pass; a mismatched width or a surround set must be
    // refused.
    struct Case { Set in, out; bool supported; };
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::create5point1(), Set::create5point1(), false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.in);
        layout.outputBuses.add(c.out);
        // The streamed descriptions name the failing layout pair in the test output.
        EXPECT_EQ(processor->checkBusesLayoutSupported(layout), c.supported)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST(Processor, ExposesTheControlTableAsAutomatableParametersInOrder)
{
    auto processor = makeProcessor();
    const auto& all = processor->getParameters();
    // The host-visible list and the console state's table must both hold 108 entries. The loop
    // then requires index i of the host list to be the same object as getControl(i), so host
    // indices and control indices are one numbering.
    ASSERT_EQ(all.size(), 108);
    ASSERT_EQ(processor->consoleState.parameters.size(), 108u);
    for (int i = 0; i < all.size(); ++i)
    {
        EXPECT_EQ(all[i], processor->getControl(i)) << i;
        EXPECT_TRUE(all[i]->isAutomatable()) << i;
    }
    // Spot checks at 0, 19, 36 and 107 pin the order at both ends and in the middle. The name is
    // fetched with a 64-character limit.
    EXPECT_EQ(idOf(all[0]), "HPFFreqTn");
    EXPECT_EQ(all[0]->getName(64), "Tern HP Filter Frequency");
    EXPECT_EQ(idOf(all[19]), "HiQ");
    EXPECT_EQ(idOf(all[36]), "ChFader");
    EXPECT_EQ(idOf(all[107]), "MasterRevOn4");
}

TEST(Processor, GroupsChannelAndMasterControls)
{
    auto processor = makeProcessor();
    // With false, getSubgroups gives only the direct subgroups. Their sizes, 50 and 58, add up to
    // the 108 controls.
    const auto& groups = processor->getParameterTree().getSubgroups(false);
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0]->getID(), "ChannelGroup");
    EXPECT_EQ(groups[0]->getName(), "Channel");
    EXPECT_EQ(groups[0]->getSeparator(), "|");
    EXPECT_EQ(groups[0]->getParameters(false).size(), 50);
    EXPECT_EQ(groups[1]->getID(), "MasterGroup");
    EXPECT_EQ(groups[1]->getName(), "Master");
    EXPECT_EQ(groups[1]->getParameters(false).size(), 58);
}

TEST(Processor, ShowsConsoleValueTexts)
{
    auto processor = makeProcessor();
    auto* fader = processor->getControl(36);
    // The fader's normalised default of 0.765 must read as 0.0 with a dB label, which ties the
    // value-to-text mapping to the console scale. The tolerance only absorbs float rounding.
    EXPECT_NEAR(fader->getDefaultValue(), 0.765f, 1e-6f);
    EXPECT_EQ(fader->getText(fader->getDefaultValue(), 64), "0.0");
    EXPECT_EQ(fader->getLabel(), "dB");

    // Control 30 at its normalised top, 1.0, must read "inf" and carry no unit label.
    auto* gateRange = processor->getControl(30);
    EXPECT_EQ(gateRange->getText(1.0f, 64), "inf");
    EXPECT_EQ(gateRange->getLabel(), "");
}

TEST(Processor, TogglesAndChoicesAreChoiceParameters)
{
    auto processor = makeProcessor();
    // Control 10 must be a two-choice parameter with "On" first. Its default index of 1 therefore
    // means "Off".
    auto* lowPeak = dynamic_cast<juce::AudioParameterChoice*>(processor->getControl(10));
    ASSERT_NE(lowPeak, nullptr);
    EXPECT_EQ(lowPeak->choices, juce::StringArray({ "On", "Off" }));
    EXPECT_EQ(lowPeak->getIndex(), 1);

    auto* kestMid = dynamic_cast<juce::AudioParameterChoice*>(processor->getControl(15));
    ASSERT_NE(kestMid, nullptr);
    EXPECT_EQ(kestMid->choices.size(), 7);
    // Calling getText through the base class at normalised 1.0 gives the text of the last of the
    // seven choices.
    EXPECT_EQ(static_cast<juce::AudioProcessorParameter*>(kestMid)->getText(1.0f, 64), "7.2 KHz");

    // Each listed index must be a toggle with "Off" then "On", so index 1 means on. Only toggle 27
    // is then checked to start at on.
    for (int toggle : { 9, 19, 26, 27, 37, 49, 51, 107 })
    {
        auto* parameter = dynamic_cast<juce::AudioParameterChoice*>(processor->getControl(toggle));
        ASSERT_NE(parameter, nullptr) << toggle;
        EXPECT_EQ(parameter->choices, juce::StringArray({ "Off", "On" })) << toggle;
        EXPECT_EQ(parameter->getLabel(), "") << toggle;
    }
    EXPECT_EQ(dynamic_cast<juce::AudioParameterChoice*>(processor->getControl(27))->getIndex(), 1);
}

TEST(Processor, BadControlIndexGivesNullAfterADebugAssertion)
{
    auto processor = makeProcessor();
    // -1 lies below the range, and 108 is one past the last control. Each bad index must return
    // null and raise the debug assertion count by exactly one, so the check runs without stopping
    // the test.
    for (int bad : { -1, 108, 1000 })
    {
        const long before = korDebug::assertionCount();
        EXPECT_EQ(processor->getControl(bad), nullptr) << bad;
        EXPECT_EQ(korDebug::assertionCount(), before + 1) << bad;
    }
}

// Parameterised by channel count; the instantiation below supplies 1 and 2.
class PassThrough : public ::testing::TestWithParam<int>
{
};

TEST_P(PassThrough, AudioComesOutBitIdentical)
{
    const int channels = GetParam();
    auto processor = makeProcessor();
    // Input and output get the same set, because only matching layouts are accepted.
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(set);
    layout.outputBuses.add(set);
    ASSERT_TRUE(processor->setBusesLayout(layout));
    processor->prepareToPlay(44100.0, 512);

    juce::AudioBuffer<float> buffer(channels, 512);
    // A fixed seed gives the same samples on every run, so any failure reproduces.
    juce::Random random(1234);
    for (int c = 0; c < channels; ++c)
        for (int s = 0; s < buffer.getNumSamples(); ++s)
            buffer.setSample(c, s, random.nextFloat() * 2.0f - 1.0f);
    // Denormals and extremes must survive untouched too.
    buffer.setSample(0, 0, 1.0e-40f);
    // 1e-40 is a denormal, -0.0 differs from +0.0 only in its sign bit, and 3e38 is near the float
    // maximum. Most arithmetic would change at least one of these bit patterns.
    buffer.setSample(0, 1, -0.0f);
    buffer.setSample(0, 2, 3.0e38f);
    // This copy, taken before processing, is the reference for the byte comparison.
    juce::AudioBuffer<float> original(buffer);

    juce::MidiBuffer midi;
    processor->processBlock(buffer, midi);

    // memcmp compares bit patterns, so -0.0 and +0.0 still count as different even though they
    // compare equal as floats.
    for (int c = 0; c < channels; ++c)
        EXPECT_EQ(std::memcmp(buffer.getReadPointer(c), original.getReadPointer(c),
                              sizeof(float) * size_t(buffer.getNumSamples())),
                  0)
            << "channel " << c;
}

INSTANTIATE_TEST_SUITE_P(MonoAndStereo, PassThrough, ::testing::Values(1, 2));

namespace
{
// Snapshots the editor at its own bounds and writes a PNG into the working directory, deleting any
// older file first. It tells the processor the editor is going before the unique_ptr deletes it at
// return.
juce::Image renderEditor(ZemlarkControlAudioProcessor& processor, const char* fileName)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    auto image = editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(fileName);
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat().writeImageToStream(image, out);
    processor.editorBeingDeleted(editor.get());
    return image;
}

// Samples every seventh pixel in each direction and counts the distinct ARGB values. For example,
// 788 by 363 gives x from 0 to 784 and y from 0 to 357, so 113 by 52 samples.
int distinctColours(const juce::Image& image)
{
    std::set<juce::uint32> colours;
    for (int y = 0; y < image.getHeight(); y += 7)
        for (int x = 0; x < image.getWidth(); x += 7)
            colours.insert(image.getPixelAt(x, y).getARGB());
    return int(colours.size());
}
} // namespace

// Renders land in the test's build folder (editor_channel_blue.png, ...) for a person to look at.
TEST(Editor, ShowsTheConsolePanelAtTheSizeOfTheInstanceKind)
{
    // Channel 64 is the master and has its own size. The black flag leaves the size alone, so both
    // colours of one kind expect the same width and height.
    struct Case { int channel; bool black; int width, height; const char* file; };
    const Case cases[] = {
        { 3, false, 788, 363, "editor_channel_blue.png" },
        { 4, true, 788, 363, "editor_channel_black.png" },
        { 64, false, 564, 653, "editor_master_blue.png" },
        { 64, true, 564, 653, "editor_master_black.png" },
    };
    for (const auto& c : cases)
    {
        ZemlarkControlAudioProcessor processor;
        // Locks in comms before telling the console state. The unlock at the end of each case
        // matters because channel 64 is used twice.
        ASSERT_TRUE(processor.comms->lockChannel(c.channel, 1, true, false));
        processor.consoleState.setNewChannel(c.channel, 1);
        processor.consoleState.black = c.black;

        const auto image = renderEditor(processor, c.file);
        EXPECT_EQ(image.getWidth(), c.width) << c.file;
        EXPECT_EQ(image.getHeight(), c.height) << c.file;
        // More than 20 distinct sampled colours tells drawn artwork from an empty or single-colour
        // fill.
        EXPECT_GT(distinctColours(image), 20) << c.file << " looks like a flat fill, not the panel artwork";
        processor.comms->lockChannel(c.channel, 1, false, false);
    }
}

// With no channel claimed, a new editor must take the channel-strip size of 788 by 363.
TEST(Editor, OpensAtTheChannelStripSize)
{
    auto processor = makeProcessor();
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor->createEditor());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getWidth(), 788);
    EXPECT_EQ(editor->getHeight(), 363);
    processor->editorBeingDeleted(editor.get());
}
