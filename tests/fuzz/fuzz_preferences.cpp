// libFuzzer entry for the shared preferences file: whatever bytes the file holds
// (a hand-edited, truncated or foreign file), reading it gives a complete record,
// the host-call thread choice is one of its three values, and saving the record
// gives a file that reads back the same. The corpus holds a real file.
#include <JuceHeader.h>

#include "DebugOutput.h"
#include "FuzzSupport.h"
#include "ZCPreferences.h"

#include <cstddef>
#include <cstdint>

namespace
{
juce::File scratchFolder()
{
    static const juce::File folder = [] {
        korDebug::setSink(quietSink);
        auto dir = juce::File::getSpecialLocation(juce::File::tempDirectory)
                       .getChildFile("zc-fuzz-preferences-" + juce::String(juce::Time::getCurrentTime().toMilliseconds()));
        dir.createDirectory();
        return dir;
    }();
    return folder;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto file = scratchFolder().getChildFile("ZemlarkControl.settings");
    FUZZ_CHECK(file.replaceWithData(data, size) || size == 0);
    zcPrefs::setAsideIfMalformed(file); // as every instance does before opening it

    auto options = zcPrefs::makeOptions();
    juce::PropertiesFile properties(file, options);
    const GlobalStoredData record = zcPrefs::read(properties);
    const auto choice = zcPrefs::readHostCallThread(properties);
    FUZZ_CHECK(choice == zcHostDelivery::Preference::automatic || choice == zcHostDelivery::Preference::audioThread
               || choice == zcHostDelivery::Preference::messageThread);
    (void)zcPrefs::readAllowedConsoleNetworks(properties);

    const auto copy = scratchFolder().getChildFile("copy.settings");
    copy.deleteFile();
    {
        juce::PropertiesFile written(copy, options);
        FUZZ_CHECK(zcPrefs::save(written, record));
    }
    juce::PropertiesFile reread(copy, options);
    const GlobalStoredData back = zcPrefs::read(reread);
    for (const auto& key : zcPrefs::keys)
        FUZZ_CHECK(bool(back.*key.flag) == bool(record.*key.flag));
    return 0;
}
