// The console simulator's commands and scripts, without a plug-in: what a line turns
// into on the wire, and which lines are refused.
#include "ConsoleScript.h"
#include "ZemlarkPluginCommsHelper.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{
using consoleScript::splitWords;

// The records a command sends, as one line of text each, from a console that is not
// connected (the driver sends into the void and reports what it sent).
std::vector<std::string> sentBy(const std::string& line)
{
    // The console is never connected, and the first callback turns each outgoing block into its
    // describe() text. The test therefore sees exactly the records a command would put on the
    // wire. The address and port are only handed to the driver.
    ConsoleSim console;
    std::vector<std::string> sent;
    consoleScript::ConsoleDriver driver(console, { [&](const CommsBlock& block) { sent.push_back(consoleRecords::describe(block)); }, {} },
                                        "127.0.0.1", 1);
    // Each command here must finish with Outcome::done; a line that does not is reported with its
    // text, and whatever it sent so far is still returned.
    EXPECT_EQ(driver.run(splitWords(line)), consoleScript::ConsoleDriver::Outcome::done) << line;
    return sent;
}

TEST(ConsoleScript, WordsKeepQuotedBlanksAndDropComments)
{
    // Double quotes keep "Lead Vox" as one word, extra blanks add no empty words, and everything
    // from # on is dropped; a line holding only blanks and a comment yields no words.
    EXPECT_EQ(splitWords("names 0 \"Lead Vox\" Bus  # two faders"),
              (std::vector<std::string> { "names", "0", "Lead Vox", "Bus" }));
    EXPECT_TRUE(splitWords("   # nothing").empty());
}

TEST(ConsoleScript, CommandsBecomeTheConsolesRecords)
{
    // Each pair is an input line and the one record it must produce. The expected texts show
    // control names becoming numbers, such as ChFader(36). Fader values are printed with four
    // decimals, so 0.25 becomes 0.2500. The words "all" and "first" appear as channels -1 and -2.
    const std::vector<std::pair<std::string, std::string>> cases = {
        { "move 3 ChFader 0.25", "setParameter ch 3 ChFader(36) 0.2500" },
        { "move master MasterFaderLR 1", "setParameter ch master MasterFaderLR(90) 1.0000" },
        { "touch 0 36 on", "touch ch 0 ChFader(36) on" },
        { "focus 2 comp", "focus ch 2 4 (compressor)" },
        { "encoder 2 2 -3", "pluginAction ch 2 action 1 value -3" },
        { "button 2 1 down", "pluginAction ch 2 action 4 value 1" },
        { "latch all on", "pluginAction ch -1 action 8 value 1" },
        { "names 4 \"Lead Vox\" Bus", "channelNames ch 4 \"Lead Vox\" \"Bus\"" },
        { "names 4", "channelNames ch 4 (reset)" },
        { "reset 1 dyn", "resetSection ch 1 1 (Dynamics)" },
        { "update first", "updateAllControls ch -2" },
        { "store all Evening Show", "loadedSetupName ch -1 \"Evening Show\"" },
        { "meters 0 6 2", "dynMeters ch 0 6 2" },
        { "transport 0 play", "transport ch 0 play 1" },
        { "key 0 49 down", "keyPress ch 0 key 49 down" },
    };
    // The whole list is compared with a one-element list, so a command that sent no record or two
    // fails here.
    for (const auto& [line, record] : cases)
        EXPECT_EQ(sentBy(line), std::vector<std::string> { record }) << line;
}

TEST(ConsoleScript, AFadeIsOneTouchAroundItsMoves)
{
    // Channel 0's ChFader goes from 0.2 to 0.6 in 4 steps of 0.1, giving moves 0.3, 0.4, 0.5 and
    // 0.6; the start value is not sent. With a touch on before and a touch off after, that makes
    // six records.
    const auto sent = sentBy("fade 0 ChFader 0.2 0.6 0 4");
    ASSERT_EQ(sent.size(), 6u);
    EXPECT_EQ(sent.front(), "touch ch 0 ChFader(36) on");
    EXPECT_EQ(sent[1], "setParameter ch 0 ChFader(36) 0.3000");
    EXPECT_EQ(sent[4], "setParameter ch 0 ChFader(36) 0.6000");
    EXPECT_EQ(sent.back(), "touch ch 0 ChFader(36) off");
}

TEST(ConsoleScript, TheDeskDescriptionCarriesChannelsPanelsAndVersion)
{
    ZCP::DeskUsage desk;
    std::string error;
    // The channel count comes first. available= lists single channels and ranges, kest= and tern=
    // take all or none, and version= and build= fill the version fields.
    ASSERT_TRUE(consoleScript::parseDesk(splitWords("desk 24 available=0-7,64 kest=all tern=none version=2.5 build=340"),
                                         desk, error))
        << error;
    EXPECT_EQ(desk.numberOfChannels, 24u);
    // The range 0-7 is inclusive, so 7 is present and 8 is not, while 64 is listed on its own; the
    // dynamics panel is expected present on channel 0 though the line does not name it.
    EXPECT_TRUE(desk.getChannelPreset(7));
    EXPECT_FALSE(desk.getChannelPreset(8));
    EXPECT_TRUE(desk.getChannelPreset(64));
    EXPECT_TRUE(desk.getPanelPresent(17, ZCP::panelEQKest));
    EXPECT_FALSE(desk.getPanelPresent(0, ZCP::panelEQTern));
    EXPECT_TRUE(desk.getPanelPresent(0, ZCP::panelDynamics));
    EXPECT_DOUBLE_EQ(desk.version, 2.5);
    EXPECT_EQ(desk.buildNumber, 340);
    // A panel value other than all or none, such as 9, makes parsing fail.
    EXPECT_FALSE(consoleScript::parseDesk(splitWords("desk 24 kest=9"), desk, error));
}

TEST(ConsoleScript, BadLinesAreRefusedWithTheirUsage)
{
    ConsoleSim console;
    // The driver has no callbacks and only check() is called, so the lines are validated against
    // their usage. What check returns is empty for an acceptable line.
    consoleScript::ConsoleDriver driver(console, {}, "127.0.0.1", 1);
    // Refused lines: channel 65, an unknown control, a touch that is neither on nor off, a 5 in
    // encoder's second place, an unknown focus section, eleven names, and an unknown command.
    for (const char* line : { "move 65 ChFader 0.5", "move 0 NoSuchControl 0.5", "touch 0 ChFader maybe", "encoder 0 5 1",
                              "focus 0 reverb", "names 0 1 2 3 4 5 6 7 8 9 10", "fly 0" })
        EXPECT_FALSE(driver.check(splitWords(line)).empty()) << line;
    // A wait takes a kind followed by numbers; timecode accepts two.
    EXPECT_TRUE(driver.check(splitWords("wait values 5")).empty());
    EXPECT_TRUE(driver.check(splitWords("wait timecode 3 2")).empty());
}

TEST(ConsoleScript, ScriptStepsKeepTheirTimes)
{
    std::istringstream text("# moves\n0 wait values\n+0.5 move 0 ChFader 0.5\n2 quit\n");
    std::vector<consoleScript::Step> steps;
    std::string error;
    ASSERT_TRUE(consoleScript::loadScript(text, steps, error)) << error;
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_DOUBLE_EQ(steps[1].seconds, 0.5);
    EXPECT_TRUE(steps[1].relative);
    EXPECT_EQ(steps[1].line, 3);
    EXPECT_DOUBLE_EQ(steps[2].seconds, 2.0);
    EXPECT_FALSE(steps[2].relative);

    // A time that is not a number rejects the script, and the error names the line.
    std::istringstream bad("soon move 0 ChFader 0.5\n");
    EXPECT_FALSE(consoleScript::loadScript(bad, steps, error));
    EXPECT_NE(error.find("line 1"), std::string::npos);
}
} // namespace
