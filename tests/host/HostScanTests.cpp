// What a host sees when it scans and loads the shipped binaries.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fstream>
#include <pluginterfaces/vst2.x/aeffectx.h>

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

Vst2::VstIntPtr scanningHost(Vst2::AEffect*, int opcode, int, Vst2::VstIntPtr, void*, float)
{
    return opcode == Vst2::audioMasterVersion ? 2400 : 0;
}

// A bare VST2 scanner: dlopen, VSTPluginMain, a few dispatcher queries, close, dlclose.
struct Vst2Scan
{
    explicit Vst2Scan(const char* path)
    {
        library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;
        using EntryPoint = Vst2::AEffect* (*)(Vst2::audioMasterCallback);
        auto entry = reinterpret_cast<EntryPoint>(dlsym(library, "VSTPluginMain"));
        if (entry != nullptr)
            effect = entry(scanningHost);
    }

    ~Vst2Scan()
    {
        if (effect != nullptr)
            dispatch(Vst2::effClose);
        if (library != nullptr)
            dlclose(library);
    }

    Vst2::VstIntPtr dispatch(int opcode, int index = 0, Vst2::VstIntPtr value = 0, void* ptr = nullptr)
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
    Vst2::AEffect* effect = nullptr;
};

std::unique_ptr<juce::PluginDescription> describe(juce::AudioPluginFormat& format, const juce::String& file)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, file);
    if (found.isEmpty())
        return nullptr;
    return std::make_unique<juce::PluginDescription>(*found[0]);
}

void expectIdentity(const juce::PluginDescription& description)
{
    EXPECT_EQ(description.name, "ZemlarkControl");
    EXPECT_EQ(description.manufacturerName, "KOR-Pell");
    EXPECT_FALSE(description.isInstrument);
    EXPECT_EQ(description.numInputChannels, 2);
    EXPECT_EQ(description.numOutputChannels, 2);
    EXPECT_EQ(description.version, "1.60.0");
}

void expectInstanceShape(juce::AudioPluginFormat& format, const juce::PluginDescription& description)
{
    juce::String error;
    auto instance = format.createInstanceFromDescription(description, 48000.0, 256, error);
    ASSERT_NE(instance, nullptr) << error;
    EXPECT_EQ(instance->getParameters().size(), 108);
    EXPECT_EQ(instance->getNumPrograms(), 1);
    EXPECT_FALSE(instance->acceptsMidi());
    EXPECT_FALSE(instance->producesMidi());
    EXPECT_EQ(instance->getTotalNumInputChannels(), 2);
    EXPECT_EQ(instance->getTotalNumOutputChannels(), 2);
    EXPECT_EQ(instance->getParameters()[36]->getName(64), "Channel Fader");
}
} // namespace

TEST(Vst2Scanner, SeesTheIdentityTheConsoleProductAnnounces)
{
    Vst2Scan scan(ZC_VST2_BINARY);
    ASSERT_NE(scan.library, nullptr) << dlerror();
    ASSERT_NE(scan.effect, nullptr);

    EXPECT_EQ(scan.effect->magic, Vst2::kEffectMagic);
    EXPECT_EQ(scan.effect->uniqueID, expectedUniqueId);
    EXPECT_EQ(scan.effect->version, expectedVersion);
    EXPECT_EQ(scan.effect->numParams, 108);
    EXPECT_EQ(scan.effect->numPrograms, 1);
    EXPECT_EQ(scan.effect->numInputs, 2);
    EXPECT_EQ(scan.effect->numOutputs, 2);
    EXPECT_EQ(scan.effect->flags & Vst2::effFlagsIsSynth, 0);
    EXPECT_NE(scan.effect->flags & Vst2::effFlagsHasEditor, 0);
    EXPECT_NE(scan.effect->flags & Vst2::effFlagsProgramChunks, 0);

    EXPECT_EQ(scan.dispatch(Vst2::effGetPlugCategory), Vst2::kPlugCategEffect);
    EXPECT_EQ(scan.dispatch(Vst2::effGetVendorVersion), expectedVersion);
    EXPECT_EQ(scan.text(Vst2::effGetEffectName), "ZemlarkControl");
    EXPECT_EQ(scan.text(Vst2::effGetVendorString), "KOR-Pell");
    EXPECT_EQ(scan.text(Vst2::effGetProductString), "ZemlarkControl");

    char receiveMidi[] = "receiveVstMidiEvent";
    char sendMidi[] = "sendVstMidiEvent";
    EXPECT_LE(scan.dispatch(Vst2::effCanDo, 0, 0, receiveMidi), 0);
    EXPECT_LE(scan.dispatch(Vst2::effCanDo, 0, 0, sendMidi), 0);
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
    expectInstanceShape(format, *description);
}

TEST(JuceHosting, Vst3InstanceReportsIdentityAndParameters)
{
    juce::VST3PluginFormat format;
    auto description = describe(format, ZC_VST3_BUNDLE);
    ASSERT_NE(description, nullptr);
    expectIdentity(*description);
    EXPECT_TRUE(description->category.contains("Fx"));
    expectInstanceShape(format, *description);
}

TEST(JuceHosting, Lv2InstanceReportsIdentityAndParameters)
{
    juce::LV2PluginFormat format;
    juce::String uri;
    juce::FileSearchPath path(juce::File(ZC_LV2_BUNDLE).getParentDirectory().getFullPathName());
    for (const auto& candidate : format.searchPathsForPlugins(path, false, false))
        uri = candidate;
    ASSERT_TRUE(uri.isNotEmpty());

    auto description = describe(format, uri);
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->name, "ZemlarkControl");
    EXPECT_EQ(description->manufacturerName, "KOR-Pell");
    expectInstanceShape(format, *description);
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
