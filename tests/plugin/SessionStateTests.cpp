// Saving an instance into a host session and bringing it back.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "SessionState.h"
#include "ZemDefs.h"
#include "../support/DebugLines.h"

#include <cstdlib>
#include <cstring>

namespace
{
using Processor = ZemlarkControlAudioProcessor;

// Returns exactly what a host would store, as filled in by getStateInformation.
juce::MemoryBlock saveState(Processor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block;
}

// Wraps an element in JUCE's binary form, an eight-byte header followed by the text, so tests can
// feed hand-built documents to setStateInformation.
juce::MemoryBlock blockOf(const juce::XmlElement& document)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(document, block);
    return block;
}

// The size is cast to the int that setStateInformation takes; an empty block passes 0.
void restore(Processor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation(block.getData(), int(block.getSize()));
}

// Returns null when the block is not valid binary XML, so callers check it with ASSERT_NE before
// use.
std::unique_ptr<juce::XmlElement> documentOf(const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary(block.getData(), int(block.getSize()));
}

// Claims a channel the way a user or timer would.
void claim(Processor& processor, int channel, int count)
{
    // The lock must succeed before the console state is set. If it fails, the ASSERT returns from
    // this helper only, and the failure is still recorded for the test.
    ASSERT_TRUE(processor.comms->lockChannel(channel, count, true, false));
    processor.consoleState.setNewChannel(channel, count);
}

// Normalised values in parameter order, so two vectors are equal only when every control matches
// position by position.
std::vector<float> valuesOf(Processor& processor)
{
    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
        values.push_back(parameter->getValue());
    return values;
}

// Gives every control a value other than its default that survives a round trip.
void setDistinctValues(Processor& processor)
{
    // A choice row is mirrored about its list: with two choices and default 1, it gets index 0.
    // Any other row gets (i % 7 + 1) / 9, so control 36 gets 2/9. These values stay between 1/9
    // and 7/9, never at an end that clamping could hide.
    for (int i = 0; i < getMaxControls(); ++i)
    {
        auto* parameter = processor.getControl(i);
        const auto row = zemDefs::getZemDataCtrl(i);
        const float value = row.hasChoices ? row.getChoiceFloat(row.getNumChoices() - 1 - int(row.defaultValue))
                                           : float(i % 7 + 1) / 9.0f;
        // Sets each value the way a host-driven change would arrive.
        parameter->setValueNotifyingHost(value);
    }
}

// Points HOME at a fresh temporary folder for the life of the object, so a preferences file is
// written under it, and puts the previous value back on destruction.
class TemporaryHome
{
public:
    // getenv returns null when HOME is unset, and a std::string cannot be built from null, hence
    // the empty fallback.
    TemporaryHome() : previous(std::getenv("HOME") != nullptr ? std::getenv("HOME") : "")
    {
        // HOME is set first, and the folder at that path is created right after.
        setenv("HOME", folder.getFile().getFullPathName().toRawUTF8(), 1);
        folder.getFile().createDirectory();
    }
    ~TemporaryHome() { setenv("HOME", previous.c_str(), 1); }
    juce::File file() const { return folder.getFile(); }

private:
    std::string previous;
    juce::TemporaryFile folder;
};
} // namespace

TEST(SessionState, RoundTripBringsEverythingBackInAFreshProcess)
{
    juce::MemoryBlock block;
    std::vector<float> savedValues;
    {
        // The first processor lives in its own scope and is gone before the second is built, so
        // everything checked afterwards must come from the block.
        Processor original;
        // Width 2 on channel 5 claims channels 5 and 6, and both must be in use again after the
        // restore.
        claim(original, 5, 2);
        original.consoleState.black = true;
        original.consoleState.setNames({ "Kick", "Kick Mon" });
        original.comms->setLoadedSetupName("Album Mix 3");
        // Panel flags are held by comms per channel, yet they must still travel inside the
        // instance's block.
        original.comms->setPanelPresent(5, ZCP::panelEQKest, false);
        original.comms->setPanelPresent(5, ZCP::panelDynamics, true);
        setDistinctValues(original);
        savedValues = valuesOf(original);
        block = saveState(original);
    } // the last instance goes: the shared comms object goes with it

    Processor restored;
    restore(restored, block);
    EXPECT_EQ(restored.consoleState.channel.load(), 5);
    EXPECT_EQ(restored.consoleState.channelCount.load(), 2);
    EXPECT_TRUE(restored.consoleState.black);
    ASSERT_EQ(restored.consoleState.getNames().size(), 2u);
    EXPECT_EQ(restored.consoleState.getNames()[0], "Kick");
    EXPECT_EQ(restored.consoleState.getNames()[1], "Kick Mon");
    EXPECT_EQ(restored.consoleState.getSavedStoreName(), "Album Mix 3");
    EXPECT_EQ(restored.comms->getCurrentStore(), "Album Mix 3");
    EXPECT_FALSE(restored.comms->getPanelPresent(5, ZCP::panelEQKest));
    EXPECT_TRUE(restored.comms->getPanelPresent(5, ZCP::panelDynamics));
    // A restored instance must no longer count as on its first run.
    EXPECT_FALSE(restored.consoleState.firstTime);
    EXPECT_EQ(valuesOf(restored), savedValues);
    EXPECT_TRUE(restored.comms->channelInUse(5));
    EXPECT_TRUE(restored.comms->channelInUse(6));
}

TEST(SessionState, AttributesAreWrittenInTheDocumentOrder)
{
    Processor processor;
    claim(processor, 3, 1);
    processor.consoleState.setNames({ "Vox", "Vox M" });
    const auto document = documentOf(saveState(processor));
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->getTagName(), "ZemlarkControl");

    // The order is fixed: instance fields, then names, then four panel flags, then one attribute
    // per control ID in table order. The count check catches any extra or missing attribute.
    juce::StringArray expected { "black", "channel", "channelWidth", "setupName", "numNames", "ChannelName:0",
                                 "ChannelName:1", "PanelPresent0", "PanelPresent1", "PanelPresent2", "PanelPresent3" };
    for (int i = 0; i < getMaxControls(); ++i)
        expected.add(zemDefs::getZemDataCtrl(i).id);

    ASSERT_EQ(document->getNumAttributes(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(document->getAttributeName(i), expected[i]) << i;
    // The float default 0.765 is written at double precision, which prints as 0.764999985694885.
    EXPECT_EQ(document->getStringAttribute("ChFader"), "0.764999985694885");
}

TEST(SessionState, TheBlockIsWrittenWithoutAnXmlDeclarationAndReadWithOrWithoutOne)
{
    juce::MemoryBlock saved;
    std::vector<float> savedValues;
    {
        Processor original;
        claim(original, 11, 1);
        setDistinctValues(original);
        savedValues = valuesOf(original);
        saved = saveState(original);
    }
    // The header's eight bytes plus at least one byte of text must exist before reading from
    // offset 8.
    ASSERT_GT(saved.getSize(), 9u);
    const auto* bytes = static_cast<const char*>(saved.getData());
    // Reads the text as a zero-terminated string starting right after the header.
    const std::string text(bytes + 8);
    EXPECT_EQ(text.rfind("<ZemlarkControl ", 0), 0u) << text.substr(0, 60);
    EXPECT_EQ(text.find("<?xml"), std::string::npos);
    uint32_t length = 0;
    // Header bytes 4 to 7 hold the text length; memcpy avoids an unaligned read. With the
    // terminating zero, the block size is 8 + length + 1.
    std::memcpy(&length, bytes + 4, 4);
    EXPECT_EQ(length, text.size()) << "the header counts the text without its terminating zero";
    EXPECT_EQ(saved.getSize(), 8 + text.size() + 1);

    const auto document = documentOf(saved);
    ASSERT_NE(document, nullptr);
    const struct
    {
        const char* form;
        juce::MemoryBlock block;
    } forms[] = {
        { "as written", saved },
        { "with a declaration, as older versions wrote it", blockOf(*document) },
    };
    // copyXmlToBinary writes a declaration first, so this proves the second form really differs
    // from the saved one.
    ASSERT_EQ(std::string(static_cast<const char*>(forms[1].block.getData()) + 8).rfind("<?xml", 0), 0u);
    for (const auto& form : forms)
    {
        SCOPED_TRACE(form.form);
        // Each form goes into a fresh processor, and both must bring back channel 11 and every
        // control value.
        Processor restored;
        restore(restored, form.block);
        EXPECT_EQ(restored.consoleState.channel.load(), 11);
        EXPECT_EQ(valuesOf(restored), savedValues);
    }
}

TEST(SessionState, MasterInstanceSavesNoPanelFlags)
{
    Processor processor;
    claim(processor, 64, 1);
    const auto document = documentOf(saveState(processor));
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->getIntAttribute("channel"), 64);
    // The master channel must write none of PanelPresent0 to PanelPresent3, unlike the single
    // channel in the order test.
    for (int panel = 0; panel < 4; ++panel)
        EXPECT_FALSE(document->hasAttribute("PanelPresent" + juce::String(panel)));
}

TEST(SessionState, MissingAttributesTakeTheirDefaults)
{
    Processor processor;
    // This is checked before the restore, so black being on afterwards comes from the missing
    // attribute, not from construction.
    EXPECT_FALSE(processor.consoleState.black) << "a new, unrestored instance has the black option off";
    setDistinctValues(processor);

    juce::XmlElement document("ZemlarkControl");
    // Only channelWidth is given, and as 0. The test expects channel 0, width 1, black on, no
    // names, and each control back at its default, undoing setDistinctValues.
    document.setAttribute("channelWidth", 0);
    restore(processor, blockOf(document));

    EXPECT_EQ(processor.consoleState.channel.load(), 0) << "no channel attribute restores channel 0";
    EXPECT_EQ(processor.consoleState.channelCount.load(), 1) << "a width of 0 restores 1";
    EXPECT_TRUE(processor.consoleState.black);
    EXPECT_TRUE(processor.consoleState.getNames().empty());
    for (auto* parameter : processor.getParameters())
        EXPECT_EQ(parameter->getValue(), parameter->getDefaultValue()) << parameter->getName(64);
}

TEST(SessionState, InstanceWithAChannelTakesOnlyTheValues)
{
    // An instance already holding channel 9 must keep its channel and names. The saved channel 12
    // stays unlocked, and only control values such as the 0.25 fader are taken.
    Processor processor;
    claim(processor, 9, 1);
    processor.consoleState.setNames({ "Keep" });

    juce::XmlElement document("ZemlarkControl");
    document.setAttribute("channel", 12);
    document.setAttribute("numNames", 1);
    document.setAttribute("ChannelName:0", "Other");
    document.setAttribute("ChFader", 0.25);
    restore(processor, blockOf(document));

    EXPECT_EQ(processor.consoleState.channel.load(), 9);
    EXPECT_EQ(processor.consoleState.getNames()[0], "Keep");
    EXPECT_FALSE(processor.comms->channelInUse(12));
    EXPECT_FLOAT_EQ(processor.getControl(ChFader)->getValue(), 0.25f);
}

TEST(SessionState, ChannelThatCannotBeClaimedLeavesTheInstanceWithoutOne)
{
    Processor processor;
    juce::XmlElement document("ZemlarkControl");
    // -1 is not a claimable channel. The instance ends without a channel, yet the setup name and
    // control values are still restored.
    document.setAttribute("channel", -1);
    document.setAttribute("setupName", "Live");
    document.setAttribute("ChFader", 0.5);
    restore(processor, blockOf(document));

    EXPECT_EQ(processor.consoleState.channel.load(), -1);
    EXPECT_EQ(processor.consoleState.getSavedStoreName(), "Live");
    EXPECT_FLOAT_EQ(processor.getControl(ChFader)->getValue(), 0.5f);

    // holder keeps channel 20 locked while second restores a document naming 20, so second's lock
    // fails and it stays without a channel.
    Processor holder;
    claim(holder, 20, 1);
    Processor second;
    document.setAttribute("channel", 20);
    restore(second, blockOf(document));
    EXPECT_EQ(second.consoleState.channel.load(), -1) << "channel 20 is taken by another instance";
}

TEST(SessionState, ForeignOrDamagedBlocksChangeNothing)
{
    Processor processor;
    claim(processor, 2, 1);
    setDistinctValues(processor);
    const auto before = valuesOf(processor);
    const auto good = saveState(processor);

    // Six inputs follow: a wrong root tag, a spoiled first header byte, a zero header length, a
    // block cut to 40 bytes, plain text, and an empty block.
    juce::XmlElement foreign("SomethingElse");
    foreign.setAttribute("ChFader", 0.0);
    auto broken = good;
    // XOR on byte 0 changes the header's leading identifying value.
    static_cast<char*>(broken.getData())[0] ^= 0x5a;
    juce::MemoryBlock zeroLength(good);
    // Header bytes 4 to 7 are the text length, zeroed here.
    std::memset(static_cast<char*>(zeroLength.getData()) + 4, 0, 4);
    juce::MemoryBlock truncated(good.getData(), 40);
    const char garbage[] = "not a state block at all";

    Processor fresh;
    const juce::MemoryBlock cases[] = { blockOf(foreign), broken, zeroLength, truncated,
                                        juce::MemoryBlock(garbage, sizeof(garbage)), juce::MemoryBlock() };
    for (const auto& block : cases)
    {
        // Each block goes to both instances. The claimed one must keep its values, and the
        // unclaimed one must gain no channel, with channelInUse(0) showing that no automatic claim
        // took channel 0.
        restore(processor, block);
        restore(fresh, block);
        EXPECT_EQ(valuesOf(processor), before);
        EXPECT_EQ(fresh.consoleState.channel.load(), -1);
        EXPECT_FALSE(fresh.comms->channelInUse(0));
    }
    // A null pointer with size 0 must also change nothing.
    processor.setStateInformation(nullptr, 0);
    EXPECT_EQ(valuesOf(processor), before);
}

TEST(SessionState, HugeNameCountsAndOddTextsAreHandled)
{
    juce::XmlElement document("ZemlarkControl");
    document.setAttribute("channel", 30);
    // A count near the int maximum with only one name present: the test expects at most
    // maxRestoredNames names back, the first being the one stored.
    document.setAttribute("numNames", 2000000000);
    // The name mixes XML-special characters, non-ASCII letters, a tab and a bar, all of which must
    // come back unchanged.
    const juce::String odd = juce::String::fromUTF8(u8"<&\"'> \u00fc\u00df\u20ac\t|");
    document.setAttribute("ChannelName:0", odd);
    // A non-numeric fader value must leave its default, and 7.5 must end at the normalised top of
    // 1.0.
    document.setAttribute("ChFader", "nan");
    document.setAttribute("MnFader", 7.5);

    Processor processor;
    restore(processor, blockOf(document));
    EXPECT_LE(processor.consoleState.getNames().size(), size_t(zcSession::maxRestoredNames));
    ASSERT_FALSE(processor.consoleState.getNames().empty());
    EXPECT_EQ(processor.consoleState.getNames()[0], odd);
    EXPECT_FLOAT_EQ(processor.getControl(ChFader)->getValue(), processor.getControl(ChFader)->getDefaultValue());
    EXPECT_FLOAT_EQ(processor.getControl(MnFader)->getValue(), 1.0f);

    // The odd name survives another save and restore.
    const auto block = saveState(processor);
    const auto again = documentOf(block);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getStringAttribute("ChannelName:0"), odd);
}

TEST(SessionState, EverySaveWritesThePreferencesFile)
{
    // TemporaryHome comes before the processor, so the settings file path is taken under the
    // temporary HOME.
    TemporaryHome home;
    Processor processor;
    const auto settings = processor.appProperties->getUserSettings()->getFile();
    // Deleting first means the existence check proves this save wrote the file.
    settings.deleteFile();
    ASSERT_FALSE(settings.existsAsFile());

    saveState(processor);
    ASSERT_TRUE(settings.existsAsFile());
    EXPECT_TRUE(settings.isAChildOf(home.file()));
    const auto xml = juce::XmlDocument::parse(settings);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "PROPERTIES");
    // The test expects exactly five entries under the PROPERTIES root.
    EXPECT_EQ(xml->getNumChildElements(), 5);
}

// The host restores the session after the claim timer already chose a channel (a slow
// session load; about 3 s after creation): the session's channel wins over the timer's
// choice, never over the user's. The claim timer's tick is run by hand in place of the wait.
TEST(SessionState, ALateRestoreTakesTheSessionsChannelOverTheClaimTimersChoice)
{
    // otherHoldsSeven makes a second instance lock channel 7 first. userChoseThree swaps the
    // timer's automatic channel 0 for a user claim of 3. logged is text a debug line must contain,
    // or empty for none.
    struct Case
    {
        const char* what;
        bool otherHoldsSeven;
        bool userChoseThree;
        int expected;
        const char* logged;
    };
    const Case cases[] {
        { "the claim timer chose: the session's channel 7 wins", false, false, 7, "automatic channel 0 released" },
        { "channel 7 is taken: no channel, and a line says so", true, false, ZCP::noChannel, "channel 7 is taken" },
        { "the user chose channel 3 in the window: it stays", false, true, 3, "" },
    };
    juce::XmlElement saved("ZemlarkControl");
    saved.setAttribute("channel", 7);
    saved.setAttribute("channelWidth", 1);
    const auto block = blockOf(saved);

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Processor> other;
        if (c.otherHoldsSeven)
        {
            other = std::make_unique<Processor>();
            claim(*other, 7, 1);
        }
        Processor processor;
        // Stopping the instance timers means the claim tick runs only when the test calls
        // serviceTimer.
        for (int id : { 0, 1, 2 })
            processor.stopInstanceTimer(id);
        auto& state = processor.consoleState;
        state.serviceTimer(Processor::pollConsoleTimer); // no console: the timer takes the lowest free channel
        ASSERT_EQ(state.channel.load(), 0);
        if (c.userChoseThree)
        {
            // autoClaim off marks the choice as the user's. Channel 0 is unlocked before 3 is
            // claimed, so channel 0 is free in every case.
            state.autoClaim = false;
            processor.comms->lockChannel(0, 1, false, true);
            claim(processor, 3, 1);
        }

        // Created before the restore so it captures the lines the restore writes.
        DebugLines log;
        restore(processor, block);
        EXPECT_EQ(state.channel.load(), c.expected);
        // An empty logged text skips the log check.
        if (*c.logged != '\0')
        {
            EXPECT_TRUE(log.anyContains(c.logged)) << c.logged;
        }
        EXPECT_EQ(processor.comms->channelInUse(0), false) << "the automatic claim is given back";
        // A second tick must not pick a channel again after the restore.
        state.serviceTimer(Processor::pollConsoleTimer);
        EXPECT_EQ(state.channel.load(), c.expected) << "the claim timer does not choose again";
        // A save straight after the restore must carry the channel the restore left.
        EXPECT_EQ(documentOf(saveState(processor))->getIntAttribute("channel"), c.expected) << "saved as restored";
    }
}

// The master section (64) is claimed alone: a stereo block saved on channel 63 would need
// it and is refused like any other taken group (no channel, "failed to lock channel").
TEST(SessionState, AStereoBlockOnTheLastChannelNeverTakesTheMasterSection)
{
    juce::XmlElement saved("ZemlarkControl");
    saved.setAttribute("channel", 63);
    // Width 2 on channel 63 needs channels 63 and 64. Because 64 is claimed only alone, the whole
    // lock fails and neither channel is taken.
    saved.setAttribute("channelWidth", 2);
    Processor processor;
    DebugLines log;
    restore(processor, blockOf(saved));
    EXPECT_EQ(processor.consoleState.channel.load(), ZCP::noChannel);
    EXPECT_FALSE(processor.comms->channelInUse(63));
    EXPECT_FALSE(processor.comms->channelInUse(64)) << "the master instance can still claim the master section";
    EXPECT_TRUE(log.anyContains("failed to lock channel"));
}
