#include "ZCPreferences.h"

#include <regex>
#include <string>

#include "DebugOutput.h"

#include <atomic>

namespace zcPrefs
{
namespace
{
// All instances name the same file, so one failure state for the process:
// a failing save is reported once, and again once it works.
std::atomic<bool> saveFailing { false };

void log(const juce::String& line)
{
    korDebug::output(line.toStdString());
}
} // namespace

juce::PropertiesFile::Options makeOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "ZemlarkControl";
    options.filenameSuffix = "settings";
    options.folderName = {};
    options.osxLibrarySubFolder = "Preferences";
    options.commonToAllUsers = false;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.ignoreCaseOfKeyNames = false;
    options.millisecondsBeforeSaving = 3000;
    return options;
}

bool hasPreferencesShape(const std::string& text)
{
    constexpr size_t maxBytes = 64 * 1024;
    if (text.size() > maxBytes)
        return false;
    // Attribute texts as the framework writes them: no quote, no markup, entities only.
    static const std::regex shape(
        R"(\s*(<\?xml[^<>?]*\?>)?\s*)"
        R"((<PROPERTIES\s*/>|<PROPERTIES>\s*)"
        R"((<VALUE\s+name="([^"<>&]|&[a-zA-Z]+;|&#[0-9]+;)*"\s+val="([^"<>&]|&[a-zA-Z]+;|&#[0-9]+;)*"\s*/>\s*)*)"
        R"(</PROPERTIES>)\s*)",
        std::regex::ECMAScript | std::regex::optimize);
    return std::regex_match(text, shape);
}

bool setAsideIfMalformed(const juce::File& file)
{
    if (!file.existsAsFile())
        return true;
    juce::MemoryBlock bytes;
    if (file.getSize() <= 64 * 1024 && file.loadFileAsData(bytes)
        && hasPreferencesShape(std::string(static_cast<const char*>(bytes.getData()), bytes.getSize())))
        return true;
    const auto aside = file.withFileExtension(file.getFileExtension() + ".bad");
    aside.deleteFile();
    const bool moved = file.moveFileTo(aside);
    log("Preferences file not in the expected form, " + juce::String(moved ? "moved to " + aside.getFullPathName() : "left as it is")
        + "; using the defaults: " + file.getFullPathName());
    return false;
}

GlobalStoredData read(const juce::PropertiesFile& file)
{
    // An unreadable file leaves the property set empty, so every key takes its default.
    if (!file.isValidFile())
        log("Preferences file unreadable, using the defaults: " + file.getFile().getFullPathName());

    GlobalStoredData record;
    for (const auto& key : keys)
        record.*key.flag = file.getBoolValue(key.name, key.valueWhenMissing);
    return record;
}

bool save(juce::PropertiesFile& file, const GlobalStoredData& record)
{
    for (const auto& key : keys)
        file.setValue(key.name, (record.*key.flag).load() ? "1" : "0");

    if (!file.needsToBeSaved() && file.getFile().existsAsFile())
        return true;

    if (file.save())
    {
        if (saveFailing.exchange(false))
            log("Preferences saved again: " + file.getFile().getFullPathName());
        return true;
    }

    // JUCE keeps the change pending, so the next save writes it.
    file.setNeedsToBeSaved(true);
    if (!saveFailing.exchange(true))
        log("Preferences could not be saved (will retry on the next save): " + file.getFile().getFullPathName());
    return false;
}
zcHostDelivery::Preference readHostCallThread(const juce::PropertiesFile& file)
{
    return zcHostDelivery::parsePreference(file.getValue(zcHostDelivery::preferenceKey, "auto"));
}
std::string readAllowedConsoleNetworks(const juce::PropertiesFile& file)
{
    return file.getValue(allowedConsoleNetworksKey, {}).toStdString();
}
} // namespace zcPrefs
