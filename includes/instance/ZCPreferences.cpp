#include "ZCPreferences.h"

#include <string>
#include <string_view>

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

// Larger files are set aside unread.
constexpr size_t maxFileBytes = 64 * 1024;

// The file's bytes read front to back, one byte at a time: the check takes the same
// small stack for any size or content (a regular expression here recursed per byte and
// overflowed the creating thread's stack on a large file).
class ShapeReader
{
public:
    explicit ShapeReader(const std::string& text) : at(text.data()), end(text.data() + text.size()) {}

    bool atEnd() const { return at == end; }

    // True when at least one white-space byte was skipped.
    bool skipSpaces()
    {
        const char* from = at;
        while (at != end && isSpace(*at))
            ++at;
        return at != from;
    }

    bool take(std::string_view word)
    {
        if (size_t(end - at) < word.size() || std::string_view(at, word.size()) != word)
            return false;
        at += word.size();
        return true;
    }

    // <?xml ... ?> with no markup inside.
    bool declaration()
    {
        while (at != end && *at != '<' && *at != '>' && *at != '?')
            ++at;
        return take("?>");
    }

    // name="..." as the framework writes it: no quote, no markup, entities only.
    bool attribute(std::string_view name)
    {
        if (!take(name) || !take("=\""))
            return false;
        while (at != end)
        {
            const char c = *at++;
            if (c == '"')
                return true;
            if (c == '<' || c == '>')
                return false;
            if (c == '&' && !entity())
                return false;
        }
        return false;
    }

private:
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
    static bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    // After '&': "name;" or "#digits;".
    bool entity()
    {
        const bool numeric = take("#");
        const char* from = at;
        while (at != end && (numeric ? isDigit(*at) : isLetter(*at)))
            ++at;
        return at != from && take(";");
    }

    const char* at;
    const char* end;
};

bool valueElement(ShapeReader& reader)
{
    if (!reader.take("<VALUE") || !reader.skipSpaces() || !reader.attribute("name") || !reader.skipSpaces()
        || !reader.attribute("val"))
        return false;
    reader.skipSpaces();
    return reader.take("/>");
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
    if (text.size() > maxFileBytes)
        return false;
    ShapeReader reader(text);
    reader.skipSpaces();
    if (reader.take("<?xml") && !reader.declaration())
        return false;
    reader.skipSpaces();
    if (!reader.take("<PROPERTIES"))
        return false;
    if (reader.take(">"))
    {
        for (reader.skipSpaces(); !reader.take("</PROPERTIES>"); reader.skipSpaces())
            if (!valueElement(reader))
                return false;
    }
    else
    {
        reader.skipSpaces();
        if (!reader.take("/>"))
            return false;
    }
    reader.skipSpaces();
    return reader.atEnd();
}

bool setAsideIfMalformed(const juce::File& file)
{
    if (!file.existsAsFile())
        return true;
    juce::MemoryBlock bytes;
    if (file.getSize() <= juce::int64(maxFileBytes) && file.loadFileAsData(bytes)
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
