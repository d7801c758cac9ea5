// The preferences file through real files in a temporary folder.
#include "DebugOutput.h"
#include "PeerFilter.h"
#include "ZCPreferences.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <pthread.h>

namespace
{
// The record read when there is no file or it cannot be read; saved, it comes out as tooltipEnable
// 1, pluginFocus 0, grabControls 1, rotaryControls 1, velocityControls 0.
const GlobalStoredData freshFileDefaults { true, false, true, true, false };

// Collects every line the code under test reports through the debug sink, so tests can check that
// a failure is reported exactly once; SetUp empties it for each test.
std::vector<std::string> logged;
void remember(const std::string& line) { logged.push_back(line); }

// First offer in the process wins, like the comms manager interface's shared settings.
struct SharedSettings
{
    // Returns true only for the first record offered; later offers return false and leave data as
    // it was. zcPrefs::load passes this result back, which the last test relies on.
    bool setGlobalData(const GlobalStoredData& record)
    {
        if (set)
            return false;
        data = record;
        set = true;
        return true;
    }
    GlobalStoredData data;
    bool set = false;
};

// Each test gets its own empty temporary folder and a sink that records reported lines; nothing
// touches the user's real settings file.
class PreferencesFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Emptied before the sink is installed, so no lines from an earlier test remain.
        logged.clear();
        korDebug::setSink(&remember);
        // An ASSERT here stops the test before its body runs, so no test works in a folder that
        // was never made.
        ASSERT_TRUE(folder.createDirectory());
    }
    void TearDown() override
    {
        // Removed first, so lines reported after the test no longer land in logged.
        korDebug::setSink(nullptr);
        folder.deleteRecursively();
    }

    // One instance's view of the file, as the processor makes it.
    std::unique_ptr<juce::PropertiesFile> open() const
    {
        // Each call builds a new PropertiesFile that loads the file as it is on disk, which is how
        // the tests see what was actually written rather than values held in memory.
        return std::make_unique<juce::PropertiesFile>(path, zcPrefs::makeOptions());
    }

    // Raw bytes: a corrupt file need not be text.
    void write(const std::string& bytes) const
    {
        if (bytes.empty()) // replaceWithData would delete the file instead
            ASSERT_TRUE(path.deleteFile() && path.create().wasOk() && path.getSize() == 0);
        else
            ASSERT_TRUE(path.replaceWithData(bytes.data(), bytes.size()));
    }

    static std::string fileWith(const char* key, const char* value)
    {
        // Key and value go in verbatim with no escaping, so callers pass only text that needs
        // none.
        return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"") + key
               + "\" val=\"" + value + "\"/>\n</PROPERTIES>\n";
    }

    // A random name: the tests of this file run in parallel processes, and a fixed name
    // let one test's tear-down delete the folder another was using.
    const juce::File folder = juce::File::createTempFile("-zcPreferences");
    // Given explicitly, so the options' default location is never used.
    const juce::File path = folder.getChildFile("ZemlarkControl.settings");
};

TEST_F(PreferencesFile, OptionsNameTheUsersZemlarkControlSettingsFile)
{
    const auto options = zcPrefs::makeOptions();
    EXPECT_EQ(options.applicationName, "ZemlarkControl");
    EXPECT_EQ(options.filenameSuffix, "settings");
    // With no folder name, getDefaultFile builds the folder from the application name, giving the
    // ".ZemlarkControl" folder checked below.
    EXPECT_TRUE(options.folderName.isEmpty());
    EXPECT_EQ(options.osxLibrarySubFolder, "Preferences");
    EXPECT_FALSE(options.commonToAllUsers);
    EXPECT_FALSE(options.ignoreCaseOfKeyNames);
    EXPECT_EQ(options.storageFormat, juce::PropertiesFile::storeAsXML);
    // Changes are written to disk after a three-second delay, not at once.
    EXPECT_EQ(options.millisecondsBeforeSaving, 3000);
    EXPECT_EQ(options.getDefaultFile(),
              juce::File("~").getChildFile(".ZemlarkControl").getChildFile("ZemlarkControl.settings"));
}

TEST_F(PreferencesFile, NoFileGivesTheFreshFileDefaults)
{
    EXPECT_EQ(zcPrefs::read(*open()), freshFileDefaults);
    // Nothing is reported when the file is absent.
    EXPECT_TRUE(logged.empty()) << "a missing file is normal";
}

TEST_F(PreferencesFile, SavingWithoutAFileWritesTheFiveKeysAsXml)
{
    auto file = open();
    // Saving the defaults still creates the file, so all five keys are on disk even though none
    // differ from the fresh values.
    ASSERT_TRUE(zcPrefs::save(*file, zcPrefs::read(*file)));

    auto xml = juce::parseXML(path);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "PROPERTIES");
    std::vector<std::pair<juce::String, juce::String>> values;
    for (auto* value : xml->getChildIterator())
    {
        EXPECT_EQ(value->getTagName(), "VALUE");
        values.emplace_back(value->getStringAttribute("name"), value->getStringAttribute("val"));
    }
    const std::vector<std::pair<juce::String, juce::String>> expected {
        { "tooltipEnable", "1" }, { "pluginFocus", "0" }, { "grabControls", "1" },
        { "rotaryControls", "1" }, { "velocityControls", "0" } };
    // The comparison depends on order, so the keys must be written in exactly this order.
    EXPECT_EQ(values, expected);
}

TEST_F(PreferencesFile, ARecordRoundTripsThroughTheFile)
{
    // Each field is the opposite of its default, so a read that fell back to the defaults would
    // fail here.
    const GlobalStoredData saved { false, true, false, false, true };
    ASSERT_TRUE(zcPrefs::save(*open(), saved));
    EXPECT_EQ(zcPrefs::read(*open()), saved);
}

TEST_F(PreferencesFile, StoredTextsCountAsOnWhenTheirIntegerValueIsNotZero)
{
    const struct
    {
        const char* text;
        bool on;
    } cases[] = { { "1", true }, { "0", false }, { "2", true }, { "-1", true }, { "abc", false }, { "", false } };
    for (const auto& c : cases)
    {
        // Each case rewrites the file and opens it again, so no case sees the one before it.
        write(fileWith("pluginFocus", c.text));
        EXPECT_EQ(static_cast<bool>(zcPrefs::read(*open()).pluginFocus), c.on) << "\"" << c.text << "\"";
    }
}

TEST_F(PreferencesFile, KeyNamesAreCaseSensitive)
{
    // Key names are case sensitive, so "PluginFocus" is a different key from the pluginFocus one
    // being read.
    write(fileWith("PluginFocus", "1"));
    EXPECT_FALSE(zcPrefs::read(*open()).pluginFocus);
}

TEST_F(PreferencesFile, CorruptOrEmptyFilesGiveTheDefaultsAndAreReplacedOnSave)
{
    // An empty file, an unclosed tag, bytes that are not text, and well-formed XML under the wrong
    // root element.
    const char* contents[] = { "", "<PROPERTIES><VALUE name=\"pluginFocus\" val=\"1\"", "\x01\x02garbage\xff",
                               "<OTHER><VALUE name=\"pluginFocus\" val=\"1\"/></OTHER>" };
    for (const char* content : contents)
    {
        write(content);
        // Cleared after writing, so only the report from the read below is counted.
        logged.clear();
        auto file = open();
        EXPECT_EQ(zcPrefs::read(*file), freshFileDefaults) << "file: " << content;
        EXPECT_EQ(logged.size(), 1u) << "an unreadable file is reported";

        // Saved through the same object that failed to load, which must still replace the bad
        // file; a fresh open then finds it valid.
        ASSERT_TRUE(zcPrefs::save(*file, freshFileDefaults));
        EXPECT_TRUE(open()->isValidFile());
        EXPECT_EQ(zcPrefs::read(*open()), freshFileDefaults);
    }
}

TEST_F(PreferencesFile, AnUnchangedRecordDoesNotRewriteTheFile)
{
    const GlobalStoredData record { true, true, true, true, true };
    auto file = open();
    ASSERT_TRUE(zcPrefs::save(*file, record));
    const auto earlier = juce::Time::getCurrentTime() - juce::RelativeTime::hours(1);
    // Moved an hour back so that any rewrite would show up as a later time.
    ASSERT_TRUE(path.setLastModificationTime(earlier));

    ASSERT_TRUE(zcPrefs::save(*file, record));
    // Compared in whole seconds, since a file system may store modification times more coarsely
    // than milliseconds.
    EXPECT_EQ(path.getLastModificationTime().toMilliseconds() / 1000, earlier.toMilliseconds() / 1000);

    auto changed = record;
    changed.velocityControls = false;
    ASSERT_TRUE(zcPrefs::save(*file, changed));
    EXPECT_GT(path.getLastModificationTime(), earlier);
}

TEST_F(PreferencesFile, AFileDeletedBehindOurBackIsWrittenAgain)
{
    const GlobalStoredData record { false, false, false, false, false };
    auto file = open();
    ASSERT_TRUE(zcPrefs::save(*file, record));
    ASSERT_TRUE(path.deleteFile());
    // The object still holds the same values, yet the save must write again because the file is
    // gone.
    ASSERT_TRUE(zcPrefs::save(*file, record));
    EXPECT_EQ(zcPrefs::read(*open()), record);
}

TEST_F(PreferencesFile, AFailedSaveIsReportedOnceAndRetriedOnTheNextSave)
{
    auto file = open();
    ASSERT_TRUE(path.createDirectory()); // the file cannot be written while a folder is in its place
    const GlobalStoredData record { false, true, true, false, true };
    // Both saves fail, but only the first is reported, as the next check shows.
    EXPECT_FALSE(zcPrefs::save(*file, record));
    EXPECT_FALSE(zcPrefs::save(*file, record));
    EXPECT_EQ(logged.size(), 1u);

    ASSERT_TRUE(path.deleteRecursively());
    // With the folder gone the same record is written, so a failed save is not treated as done.
    EXPECT_TRUE(zcPrefs::save(*file, record));
    EXPECT_EQ(zcPrefs::read(*open()), record);
}

TEST_F(PreferencesFile, OnlyTheFirstInstanceInTheProcessTakesTheFile)
{
    write(fileWith("pluginFocus", "1"));
    SharedSettings shared;

    auto first = open();
    // The first load puts the file's "1" into the shared settings and returns true.
    EXPECT_TRUE(zcPrefs::load(*first, shared));
    EXPECT_TRUE(shared.data.pluginFocus);

    shared.data.pluginFocus = false; // the options screen of the first instance

    auto second = open(); // the file still says "1"
    // A later load returns false and does not overwrite the shared value with the file's "1".
    EXPECT_FALSE(zcPrefs::load(*second, shared));
    EXPECT_FALSE(shared.data.pluginFocus);

    // The next session save from either instance writes what the process holds.
    ASSERT_TRUE(zcPrefs::save(*second, shared.data));
    EXPECT_FALSE(zcPrefs::read(*open()).pluginFocus);
}
} // namespace

TEST_F(PreferencesFile, TheHostCallThreadAndAllowedNetworksKeysAreReadAndNeverWritten)
{
    // With no file, the thread choice is automatic and the networks list is empty.
    EXPECT_EQ(zcPrefs::readHostCallThread(*open()), zcHostDelivery::Preference::automatic) << "no file";
    EXPECT_EQ(zcPrefs::readAllowedConsoleNetworks(*open()), "");

    write(fileWith("hostCallThread", "audio"));
    EXPECT_EQ(zcPrefs::readHostCallThread(*open()), zcHostDelivery::Preference::audioThread);
    write(fileWith("hostCallThread", "message"));
    EXPECT_EQ(zcPrefs::readHostCallThread(*open()), zcHostDelivery::Preference::messageThread);
    write(fileWith("allowedConsoleNetworks", "100.64.0.0/10, 203.0.113.7"));
    // The value comes back as the exact text stored, spaces included.
    EXPECT_EQ(zcPrefs::readAllowedConsoleNetworks(*open()), "100.64.0.0/10, 203.0.113.7");

    // Saving the five shared preferences keeps the hand-written key as it is.
    auto file = open();
    ASSERT_TRUE(zcPrefs::save(*file, freshFileDefaults));
    EXPECT_EQ(zcPrefs::readAllowedConsoleNetworks(*open()), "100.64.0.0/10, 203.0.113.7");
}

// Checks raw text before any parser sees it; going by these cases, only a single PROPERTIES root
// holding flat VALUE elements counts as well formed.
TEST_F(PreferencesFile, OnlyFilesOfTheShapeThisPlugInWritesCountAsWellFormed)
{
    const struct
    {
        std::string text;
        bool wellFormed;
    } cases[] = {
        { fileWith("pluginFocus", "1"), true },
        { "<PROPERTIES/>", true },
        { "<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"a&amp;b\" val=\"10.0.0.0/8, 192.168.1.7\"/></PROPERTIES>", true },
        { "", false },
        { "<PROPERTIES><VALUE name=\"pluginFocus\" val=\"1\"", false },
        { "<OTHER><VALUE name=\"pluginFocus\" val=\"1\"/></OTHER>", false },
        { "<PROPERTIES><VALUE name=\"x\" val=\"1\"><VALUE name=\"y\" val=\"2\"/></VALUE></PROPERTIES>", false },
        { "<PROPERTIES><VALUE name=\"x\" val=\"<\"/></PROPERTIES>", false },
        { "<PROPERTIES>" + std::string(70 * 1024, ' ') + "</PROPERTIES>", false },
        { " <PROPERTIES />\n", true },
        { "<PROPERTIES><VALUE name=\"a\" val=\"&#38;&lt;\"/>\t</PROPERTIES>", true },
        { "<PROPERTIES><VALUE name=\"a\" val=\"&#;\"/></PROPERTIES>", false },
        { "<PROPERTIES><VALUE name=\"a\" val=\"&amp\"/></PROPERTIES>", false },
        { "<PROPERTIES><VALUE name=\"a\"val=\"1\"/></PROPERTIES>", false },
        { "<PROPERTIES><VALUEX name=\"a\" val=\"1\"/></PROPERTIES>", false },
        { "<?xml <PROPERTIES/> ?><PROPERTIES/>", false },
        { "<PROPERTIES >", false },
        { "<PROPERTIES/><PROPERTIES/>", false },
    };
    // The message is cut to 120 characters so the 70 KiB case does not flood the output.
    for (const auto& c : cases)
        EXPECT_EQ(zcPrefs::hasPreferencesShape(c.text), c.wellFormed) << c.text.substr(0, 120);
}

// Found by the fuzzer: the framework's XML parser reads past its buffer on this file.
TEST_F(PreferencesFile, AMalformedFileIsSetAsideBeforeTheParserSeesItAndTheDefaultsApply)
{
    // Written as raw bytes with an explicit length, so every byte of the literal reaches the file.
    write(std::string("\x3c\x3f\x78\x6d\x6c\x20\x76\x65\x72\x73\x69\x30\x6e\x3d\x6c\x74\x69\x70\x45\x6e\x61\x62\x6c\x65\x22\x20\x76\x61\x6c\x3d\x22\x31\x22\x2f\x3e\x0a\x20\x20\x3c\x56\x41\x44\x55\x45\x20\x6e\x61\x6d\x65\x3d\x22\x70\x6c\x75\x67\x69\x6e\x46\x6f\x63\x55\x54\x46\x2d\x38\x22\x3f\x3e\x0a\x0a\x3c\x50\x52\x4f\x50\x45\x52\x54\x49\x45\x53\x3e\x0a\x20\x20\x3c\x67\x3d\x22\x55\x54\x46\x2d\x38\x22\x3f\x3e\x0a\x0a\x3c\x50\x52\x4f\x50\x45\x52\x54\x49\x45\x53\x3e\x0a\x20\x20\x3c\x56\x6f\x6c\x74\x69\x70\x45\x6e\x61\x62\x6c\x65\x22\x20\x76\x61\x6c\x3d\x22\x31\x22\x2f\x3e\x0a\x20\x20\x3c\x56\x41\x4c\x55\x45\x20\x6e\x61\x6d\x65\x3d\x22\x70\x6c\x75\x67\x69\x6e\x46\x6f\x63\x75\x73\x22\x20\x76\x22\x30\x22\x2f\x3e\x0a\x20\x20\x3c\x56\x41\x4c\x55\x45\x20\x6e\x61\x6d\x65\x3d\x22\x67\x72\x61\x62\x43\x6f\x6e\x74\x64\x43\x6f\x6e\x73\x6f\x6c\x65\x4e\x65\x74\x77\x6f\x72\x6b\x8e\xdd\xdf\x89\x61\x6c\x3d\x22\x31\x30\x2e\x30\x2e\x30\x2e\x30\x2f\x38\x2c\x20\x31\x39\x32\x2e\x31\x36\x38\x2e\x31\x2e\x37\x22\x2f\x3e\x0a\x3c\x2f\x50\x52\x4f\x50\x4f\x74\x77\x6f\x72\x6b\x73\x22\x20\x76\x61\x6c\x3d\x22\x31\x30\x2e\x30\x2e\x30\x2e\x30\x2f\x38\x2c\x20\x31\x39\x32\x2e\x31\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\x36\x38\x2e\x31\x2e\x37\x22\x2f\x3e\x52\x54\x49\x45\x53\x3e\x0a", 358));
    logged.clear();
    // False means the file was not in the expected shape and was moved aside.
    EXPECT_FALSE(zcPrefs::setAsideIfMalformed(path));
    EXPECT_FALSE(path.existsAsFile());
    EXPECT_TRUE(path.withFileExtension(".settings.bad").existsAsFile()) << "the user's file is kept for a look";
    EXPECT_EQ(logged.size(), 1u);
    // Once the file has been moved aside there is nothing to read, so the defaults apply.
    EXPECT_EQ(zcPrefs::read(*open()), freshFileDefaults);

    write(fileWith("pluginFocus", "1"));
    // A well-formed file gives true and stays where it is.
    EXPECT_TRUE(zcPrefs::setAsideIfMalformed(path));
    EXPECT_TRUE(path.existsAsFile());
    // A missing file also gives true, since there is nothing to move aside.
    EXPECT_TRUE(zcPrefs::setAsideIfMalformed(folder.getChildFile("missing.settings")));
}

// The file is read on whatever thread creates the first instance, often a worker with a
// small stack: the check before parsing must not grow the stack with the file.
namespace
{
// Stack size of 256 KiB for the test thread.
constexpr size_t smallStackBytes = 256 * 1024;

// Runs body on a new thread with that stack and waits for it; a failing ASSERT returns early from
// this void helper.
void runOnSmallStack(const std::function<void()>& body)
{
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, smallStackBytes), 0);
    pthread_t thread;
    // A lambda without captures converts to the plain function pointer that pthread_create needs.
    auto entry = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    // pthread takes a void pointer; body is only called, never changed.
    ASSERT_EQ(pthread_create(&thread, &attributes, entry, const_cast<std::function<void()>*>(&body)), 0);
    // The attributes are not needed once the thread exists.
    pthread_attr_destroy(&attributes);
    // Joined before returning, so the references captured by body stay valid while it runs.
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
}

// "100.64.0.0/32, 100.64.0.1/32, ...": `count` distinct hosts.
std::string manyNetworks(int count)
{
    std::string list;
    for (int i = 0; i < count; ++i)
        list += (i ? ", " : "") + std::to_string(100 + i / 65536) + "." + std::to_string(64 + (i / 256) % 256) + "."
                + std::to_string(i % 256) + ".1/32";
    return list;
}
} // namespace

TEST_F(PreferencesFile, LargeOrDamagedFilesAreReadWithASmallStack)
{
    const std::string networks800 = manyNetworks(800);
    const std::string wellFormed = fileWith(zcPrefs::allowedConsoleNetworksKey, networks800.c_str());
    std::string damaged = fileWith(zcPrefs::allowedConsoleNetworksKey, manyNetworks(2000).c_str());
    // The last quote in the text closes the val attribute, because the closing tags after it
    // contain none.
    damaged.erase(damaged.rfind('"'), 1); // a lost closing quote: the value runs to the end
    const struct
    {
        const char* name;
        std::string text;
        size_t minBytes;
        bool kept;
        size_t networks;
    } cases[] = {
        { "800 allowed networks", wellFormed, 12 * 1024, true, 800 },
        { "damaged by hand", damaged, 30 * 1024, false, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Keeps each case at least as large as the sizes given, so the stack check stays
        // meaningful.
        ASSERT_GE(c.text.size(), c.minBytes);
        write(c.text);
        std::string allowed;
        GlobalStoredData record;
        // What the processor does while it is built.
        runOnSmallStack([&] {
            zcPrefs::setAsideIfMalformed(path);
            auto file = open();
            record = zcPrefs::read(*file);
            allowed = zcPrefs::readAllowedConsoleNetworks(*file);
        });
        EXPECT_EQ(path.existsAsFile(), c.kept);
        EXPECT_EQ(path.withFileExtension(".settings.bad").existsAsFile(), !c.kept);
        // Both cases end with the defaults: the kept file holds only the networks key, and the
        // damaged one has been moved aside.
        EXPECT_EQ(record, freshFileDefaults);
        std::vector<std::string> rejected;
        // The kept file yields all 800 networks; the moved one yields an empty list and so none.
        EXPECT_EQ(zemFuncts::parseNetworks(allowed, &rejected).size(), c.networks);
        EXPECT_TRUE(rejected.empty());
        // Removed, so the next case starts with no leftover .bad file.
        path.withFileExtension(".settings.bad").deleteFile();
    }
}
