// What a host sees when it scans and loads the shipped binaries.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <mutex>
#include <pluginterfaces/vst2.x/aeffectx.h>

#include "ConsoleSim.h"
#include "HostTestSupport.h"
#include "Vst3ParameterIds.h"
#include "ZemDefs.h"
#include "ZemlarkPluginComms.h"

using namespace hostTest;

namespace
{
constexpr int expectedUniqueId = 0x5276716B; // "Rvqk"
constexpr int expectedVersion = 0x013C00;    // 1.60.0

bool isMapped(const std::string& path)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(path) != std::string::npos)
            return true;
    return false;
}

VstIntPtr scanningHost(AEffect*, int opcode, int, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

// A bare VST2 scanner: dlopen, VSTPluginMain, a few dispatcher queries, close, dlclose.
struct Vst2Scan
{
    explicit Vst2Scan(const char* path)
    {
        library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;
        using EntryPoint = AEffect* (*)(audioMasterCallback);
        auto entry = reinterpret_cast<EntryPoint>(dlsym(library, "VSTPluginMain"));
        if (entry != nullptr)
            effect = entry(scanningHost);
    }

    ~Vst2Scan()
    {
        if (effect != nullptr)
            dispatch(effClose);
        if (library != nullptr)
            dlclose(library);
    }

    VstIntPtr dispatch(int opcode, int index = 0, VstIntPtr value = 0, void* ptr = nullptr)
    {
        return effect->dispatcher(effect, opcode, index, value, ptr, 0.0f);
    }

    std::string text(int opcode)
    {
        char buffer[256] = {};
        dispatch(opcode, 0, 0, buffer);
        return buffer;
    }

    void* library = nullptr;
    AEffect* effect = nullptr;
};

void expectIdentity(const juce::PluginDescription& description)
{
    EXPECT_EQ(description.name, "ZemlarkControl");
    EXPECT_EQ(description.manufacturerName, "KOR-Pell");
    EXPECT_FALSE(description.isInstrument);
    EXPECT_EQ(description.numInputChannels, 2);
    EXPECT_EQ(description.numOutputChannels, 2);
    EXPECT_TRUE(description.version.startsWith("1.60.0")) << description.version;
}

// VST3 and LV2 wrappers add the format's own host-bypass parameter; the console's
// 108 controls must all be there besides it, in order.
// (JUCE's own VST2 hosting cannot prepare a plug-in against the fst headers: it writes
// past its speaker-arrangement buffer. VST2 audio is tested through the bare scanner.)
void expectInstanceShape(juce::AudioPluginFormat& format, const juce::PluginDescription& description,
                         bool formatAddsBypass, bool runAudio = true)
{
    juce::String error;
    auto instance = format.createInstanceFromDescription(description, 48000.0, 256, error);
    ASSERT_NE(instance, nullptr) << error;

    juce::StringArray names;
    for (auto* parameter : instance->getParameters())
        if (!(formatAddsBypass && parameter->getName(64).equalsIgnoreCase("Bypass")))
            names.add(parameter->getName(64));
    EXPECT_EQ(names.size(), 108);
    EXPECT_EQ(instance->getParameters().size(), formatAddsBypass ? 109 : 108);
    EXPECT_TRUE(names.contains("Channel Fader"));
    EXPECT_TRUE(names.contains("Tern HP Filter Frequency"));
    EXPECT_TRUE(names.contains("Master Rev On 4"));

    EXPECT_FALSE(instance->acceptsMidi());
    EXPECT_FALSE(instance->producesMidi());
    EXPECT_EQ(instance->getTotalNumInputChannels(), 2);
    EXPECT_EQ(instance->getTotalNumOutputChannels(), 2);

    if (!runAudio)
        return;

    // Audio passes through a hosted instance unchanged.
    instance->prepareToPlay(48000.0, 256);
    juce::AudioBuffer<float> buffer(2, 256), original(2, 256);
    juce::Random random(7);
    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < 256; ++s)
            buffer.setSample(c, s, random.nextFloat() - 0.5f);
    original.makeCopyOf(buffer);
    juce::MidiBuffer midi;
    instance->processBlock(buffer, midi);
    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < 256; ++s)
            ASSERT_EQ(buffer.getSample(c, s), original.getSample(c, s)) << c << ":" << s;
    instance->releaseResources();
}
// What the host hears about one parameter: gestures and values, in order.
struct HostSideRecorder : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged(int, float value) override { add("value " + juce::String(value, 3)); }
    void parameterGestureChanged(int, bool starting) override { add(starting ? "begin" : "end"); }

    void add(const juce::String& event)
    {
        std::lock_guard<std::mutex> guard(lock);
        events.add(event);
    }
    juce::StringArray snapshot()
    {
        std::lock_guard<std::mutex> guard(lock);
        return events;
    }

    std::mutex lock;
    juce::StringArray events;
};

// A loaded binary claims a channel, is found by a console, and turns the console's
// touch + move + release into host gesture begin, value and end, in that order.
void expectConsoleMoveReachesHostWithItsTouch(juce::AudioPluginFormat& format,
                                              const juce::PluginDescription& description)
{
    juce::String error;
    auto instance = format.createInstanceFromDescription(description, 48000.0, 256, error);
    ASSERT_NE(instance, nullptr) << error;

    juce::AudioProcessorParameter* fader = nullptr;
    for (auto* parameter : instance->getParameters())
        if (parameter->getName(64) == "Channel Fader")
            fader = parameter;
    ASSERT_NE(fader, nullptr);
    HostSideRecorder recorder;
    fader->addListener(&recorder);

    ConsoleSim console;
    const int port = juce::String(std::getenv("ZEMLARK_CONSOLE_PORT")).getIntValue();
    ASSERT_TRUE(pumpUntil([&] { return console.connect(port, 50); }, 10000)) << "plug-in never listened";

    int channel = -1;
    ASSERT_TRUE(pumpUntil([&] { return (channel = channelOfResentFader(console)) >= 0; }, 10000))
        << "no resend of the instance's controls after attaching";

    pumpUntil([] { return false; }, 300); // let the resend settle before listening
    {
        std::lock_guard<std::mutex> guard(recorder.lock);
        recorder.events.clear();
    }
    console.sendRecord(ZCP::setParameterTouch(channel, ChFaderIndex, true));
    console.sendRecord(ZCP::setParameter(channel, ChFaderIndex, 0.25f));
    console.sendRecord(ZCP::setParameterTouch(channel, ChFaderIndex, false));

    ASSERT_TRUE(pumpUntil([&] { return recorder.snapshot().contains("end"); }, 5000))
        << recorder.snapshot().joinIntoString(", ");
    const auto events = recorder.snapshot();
    EXPECT_EQ(events[0], "begin") << events.joinIntoString(", ");
    EXPECT_EQ(events[events.size() - 1], "end") << events.joinIntoString(", ");
    const int valueAt = events.indexOf("value 0.250");
    EXPECT_GT(valueAt, 0) << events.joinIntoString(", ");
    EXPECT_LT(valueAt, events.size() - 1) << events.joinIntoString(", ");
    EXPECT_NEAR(fader->getValue(), 0.25f, 1e-6f);

    fader->removeListener(&recorder);
    console.disconnect();
    instance.reset();
    pumpUntil([] { return false; }, 100);
}
} // namespace

TEST(ConsoleThroughHost, Vst3HostRecordsAConsoleMoveWithItsTouch)
{
    juce::VST3PluginFormat format;
    auto description = describe(format, vst3Bundle());
    ASSERT_NE(description, nullptr);
    expectConsoleMoveReachesHostWithItsTouch(format, *description);
}

TEST(ConsoleThroughHost, Vst2HostRecordsAConsoleMoveWithItsTouch)
{
    juce::VSTPluginFormat format;
    auto description = describe(format, ZC_VST2_BINARY);
    ASSERT_NE(description, nullptr);
    expectConsoleMoveReachesHostWithItsTouch(format, *description);
}

TEST(Vst2Scanner, SeesTheIdentityTheConsoleProductAnnounces)
{
    Vst2Scan scan(ZC_VST2_BINARY);
    ASSERT_NE(scan.library, nullptr) << dlerror();
    ASSERT_NE(scan.effect, nullptr);

    EXPECT_EQ(scan.effect->magic, kEffectMagic);
    EXPECT_EQ(scan.effect->uniqueID, expectedUniqueId);
    EXPECT_EQ(scan.effect->version, expectedVersion);
    EXPECT_EQ(scan.effect->numParams, 108);
    EXPECT_EQ(scan.effect->numPrograms, 1);
    EXPECT_EQ(scan.effect->numInputs, 2);
    EXPECT_EQ(scan.effect->numOutputs, 2);
    EXPECT_EQ(scan.effect->flags & effFlagsIsSynth, 0);
    EXPECT_NE(scan.effect->flags & effFlagsHasEditor, 0);
    EXPECT_NE(scan.effect->flags & effFlagsProgramChunks, 0);

    EXPECT_EQ(scan.dispatch(effGetPlugCategory), kPlugCategEffect);
    EXPECT_EQ(scan.dispatch(effGetVendorVersion), expectedVersion);
    EXPECT_EQ(scan.text(effGetEffectName), "ZemlarkControl");
    EXPECT_EQ(scan.text(effGetVendorString), "KOR-Pell");
    EXPECT_EQ(scan.text(effGetProductString), "ZemlarkControl");

    char receiveMidi[] = "receiveVstMidiEvent";
    char sendMidi[] = "sendVstMidiEvent";
    EXPECT_LE(scan.dispatch(effCanDo, 0, 0, receiveMidi), 0);
    EXPECT_LE(scan.dispatch(effCanDo, 0, 0, sendMidi), 0);
}

TEST(Vst2Scanner, PassesAudioThroughBitIdentical)
{
    Vst2Scan scan(ZC_VST2_BINARY);
    ASSERT_NE(scan.effect, nullptr);
    constexpr int frames = 512;
    scan.dispatch(effOpen);
    scan.effect->dispatcher(scan.effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    scan.dispatch(effSetBlockSize, 0, frames);
    scan.dispatch(effMainsChanged, 0, 1);

    std::vector<float> inL(frames), inR(frames), outL(frames, 9.0f), outR(frames, 9.0f);
    juce::Random random(3);
    for (int i = 0; i < frames; ++i)
    {
        inL[size_t(i)] = random.nextFloat() - 0.5f;
        inR[size_t(i)] = random.nextFloat() - 0.5f;
    }
    float* inputs[] = { inL.data(), inR.data() };
    float* outputs[] = { outL.data(), outR.data() };
    scan.effect->processReplacing(scan.effect, inputs, outputs, frames);
    EXPECT_EQ(outL, inL);
    EXPECT_EQ(outR, inR);

    scan.dispatch(effMainsChanged, 0, 0);
}

TEST(Vst2Scanner, UnloadsTheBinaryOnDlclose)
{
    {
        Vst2Scan scan(ZC_VST2_BINARY);
        ASSERT_NE(scan.effect, nullptr);
        ASSERT_TRUE(isMapped(ZC_VST2_BINARY));
    }
    EXPECT_FALSE(isMapped(ZC_VST2_BINARY)) << "the plug-in stayed mapped after dlclose";
}

TEST(JuceHosting, Vst2InstanceReportsIdentityAndParameters)
{
    juce::VSTPluginFormat format;
    auto description = describe(format, ZC_VST2_BINARY);
    ASSERT_NE(description, nullptr);
    expectIdentity(*description);
    EXPECT_EQ(description->uniqueId, expectedUniqueId);
    expectInstanceShape(format, *description, false, false);
}

TEST(JuceHosting, Vst3InstanceReportsIdentityAndParameters)
{
    juce::VST3PluginFormat format;
    auto description = describe(format, vst3Bundle());
    ASSERT_NE(description, nullptr);
    expectIdentity(*description);
    EXPECT_TRUE(description->category.contains("Fx"));
    expectInstanceShape(format, *description, true);
}

// Hosts that must be called from the audio thread get VST3 edits straight through
// their component handler, by JUCE's parameter ids: they must be the ones the
// wrapper announces.
TEST(JuceHosting, Vst3ParameterIdsAreTheOnesTheDirectHostEditsUse)
{
    juce::VST3PluginFormat format;
    auto description = describe(format, vst3Bundle());
    ASSERT_NE(description, nullptr);
    juce::String error;
    auto instance = format.createInstanceFromDescription(*description, 48000.0, 256, error);
    ASSERT_NE(instance, nullptr) << error;
    const auto parameters = instance->getParameters();
    ASSERT_GE(parameters.size(), getMaxControls());
    for (int i = 0; i < getMaxControls(); ++i)
    {
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(parameters[i]);
        ASSERT_NE(hosted, nullptr);
        const auto expected = zcHostDelivery::vst3ParameterId(zemDefs::getZemDataCtrl(i).id);
        EXPECT_EQ(hosted->getParameterID(), juce::String(expected)) << zemDefs::getZemDataCtrl(i).id;
    }
}

TEST(JuceHosting, Lv2InstanceReportsIdentityAndParameters)
{
    juce::LV2PluginFormat format;
    // Our own bundle's folder, and a home of this program's own (see main): installed
    // copies cannot stand in.
    juce::FileSearchPath path(juce::File(ZC_LV2_BINARY).getParentDirectory().getParentDirectory().getFullPathName());
    const auto found = format.searchPathsForPlugins(path, false, false);
    ASSERT_TRUE(found.contains(ZC_LV2_URI)) << found.joinIntoString(", ");

    auto description = describe(format, ZC_LV2_URI);
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->name, "ZemlarkControl");
    EXPECT_EQ(description->manufacturerName, "KOR-Pell");
    expectInstanceShape(format, *description, true);
}

void setWindowServerForTests(const WindowManagerAtoms& atoms); // WindowHostTests.cpp

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Loaded plug-ins listen here, never on the product's port.
    setenv("ZEMLARK_CONSOLE_PORT", std::to_string(freeLoopbackPort()).c_str(), 1);
    // A home of its own: the framework's LV2 hosting always reads ~/.lv2 too, where an
    // installed copy of the plug-in would otherwise win over the one under test (lilv
    // keeps the first bundle it finds for a URI), and the preferences stay out of the user's.
    char home[] = "/tmp/zc-host-tests-XXXXXX";
    if (mkdtemp(home) == nullptr)
        return 1;
    setenv("HOME", home, 1);
    // Windows open on a bare X server (Xvfb) only once its window-manager atoms exist.
    const WindowManagerAtoms atoms;
    setWindowServerForTests(atoms);
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        result = RUN_ALL_TESTS();
    }
    juce::File(home).deleteRecursively();
    return result;
}
