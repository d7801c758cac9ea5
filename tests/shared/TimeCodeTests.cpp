/*
 * Checks how TCArray turns seconds into console timecode text for each frame-rate code, including
 * pull-down, drop-frame and bad input. It also checks the zero state and field formatting of
 * TCArray, how host frame-rate numbers map to console codes, and the frames-per-second table. The
 * conversion cases are data rows fed to one parameterised test, and each row carries its own
 * label.
 */
#include "TimeCode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
struct ConversionCase
{
    const char* what;
    double seconds;
    int rate;
    bool round;
    const char* expected;
};

// Prints only the label, so a failing parameter row shows up by name rather than as raw bytes.
std::ostream& operator<<(std::ostream& out, const ConversionCase& c)
{
    return out << c.what;
}

class SecondsToTimecode : public ::testing::TestWithParam<ConversionCase>
{
};

// The expected rows show that the round flag is not round-to-nearest. 3725.5 s at 25 fps is 1 h 2
// min 5 s plus 12.5 frames, and it still reads frame 12. At 23.976, 3600 / 1.001 = 3596.40 s is 59
// min 56 s plus 0.40 × 24 = 9.7 frames, and it reads 09. Rounding only lifts a value sitting just
// under a boundary, as with 1.2 s.
TEST_P(SecondsToTimecode, GivesTheConsolesText)
{
    const auto& c = GetParam();
    EXPECT_EQ(TCArray::ConvertSecondsToHMSF(c.seconds, c.rate, c.round).GetTCString(), c.expected);
}

const double nan = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

// Drop-frame worked numbers at 30000/1001 frames per second. 60 s is frame 1798, which is 00:59:28
// in the first minute (frames 0 to 1799). 60.06 s is frame 1800, labelled 01:00:02 because labels
// 00 and 01 are skipped. One hour of clock time is 107892 frames, exactly one drop-frame hour. Ten
// hours is 1078921.08 frames against 1078920 labels, so the text reads one frame ahead.
INSTANTIATE_TEST_SUITE_P(Rates, SecondsToTimecode, ::testing::Values(
    ConversionCase { "25 fps: 1 h 2 min 5.5 s", 3725.5, korFps25, true, "01:02:05:12" },
    ConversionCase { "25 fps: rounding lifts a frame boundary lost to float error", 1.2, korFps25, true, "00:00:01:05" },
    ConversionCase { "25 fps: without rounding the same time truncates", 1.2, korFps25, false, "00:00:01:04" },
    ConversionCase { "25 fps: rounding never gives frame 25", 59.9999, korFps25, true, "00:00:59:24" },
    ConversionCase { "29.97: one hour of clock time is divided by 1.001", 3600.0, korFps2997, true, "00:59:56:12" },
    ConversionCase { "23.976: one hour is divided by 1.001 and counted at 24", 3600.0, korFps23976, true, "00:59:56:09" },
    ConversionCase { "24 fps", 10.5, korFps24, true, "00:00:10:12" },
    ConversionCase { "30 fps: last frame of a second", 59.999, korFps30, true, "00:00:59:29" },
    ConversionCase { "drop-frame: one hour of clock time reads one hour", 3600.0, korFps2997Drop, true, "01:00:00:00" },
    ConversionCase { "drop-frame: ten minutes read ten minutes", 600.0, korFps2997Drop, true, "00:10:00:00" },
    ConversionCase { "drop-frame: ten hours read a frame ahead of the clock", 36000.0, korFps2997Drop, true, "10:00:00:01" },
    ConversionCase { "drop-frame: the last frame before the hour", 3599.98, korFps2997Drop, false, "00:59:59:29" },
    ConversionCase { "drop-frame: the first minute ends on frame 28 at 60 s", 60.0, korFps2997Drop, true, "00:00:59:28" },
    ConversionCase { "drop-frame: frames 00 and 01 of minute one are skipped", 60.06, korFps2997Drop, true, "00:01:00:02" },
    ConversionCase { "drop-frame: the frame before the skip", 60.05, korFps2997Drop, false, "00:00:59:29" },
    ConversionCase { "a rate above the table counts as 25", 3725.5, 7, true, "01:02:05:12" },
    ConversionCase { "rate 6 has no row and counts as 25", 3725.5, 6, true, "01:02:05:12" },
    ConversionCase { "a negative rate counts as 25", 3725.5, -1, true, "01:02:05:12" },
    ConversionCase { "a negative time reads zero", -2.5, korFps25, true, "00:00:00:00" },
    ConversionCase { "NaN reads zero", nan, korFps2997, true, "00:00:00:00" },
    ConversionCase { "infinity reads zero", infinity, korFps30, true, "00:00:00:00" }));

// A default TCArray reads zero, and Init returns a converted value to that same zero text.
TEST(TimecodeValue, StartsAtZeroAndInitClearsIt)
{
    TCArray tc;
    EXPECT_EQ(tc.GetTCString(), "00:00:00:00");
    tc = TCArray::ConvertSecondsToHMSF(3725.5, korFps25, true);
    tc.Init();
    EXPECT_EQ(tc.GetTCString(), "00:00:00:00");
}

// Each field prints as two digits in hours, minutes, seconds, frames order, so frames = 9 becomes
// 09.
TEST(TimecodeValue, TextIsHoursMinutesSecondsFramesOfTheFields)
{
    TCArray tc;
    tc.frames = 9;
    tc.seconds = 8;
    tc.minutes = 7;
    tc.hours = 23;
    EXPECT_EQ(tc.GetTCString(), "23:07:08:09");
}

// Pins the integer overload. Host numbers 5 and 6 both give the drop code, and 7, 8 and anything
// outside the 0 to 8 range give 25.
TEST(FrameRates, HostFrameRateTypesMapToConsoleCodes)
{
    const struct
    {
        int host;
        KORFrameRates console;
    } cases[] = { { 0, korFps23976 }, { 1, korFps24 }, { 2, korFps25 }, { 3, korFps2997 }, { 4, korFps30 },
                  { 5, korFps2997Drop }, { 6, korFps2997Drop }, { 7, korFps25 }, { 8, korFps25 },
                  { 99, korFps25 }, { -1, korFps25 } };
    for (const auto& c : cases)
        EXPECT_EQ(TCArray::juceToVantorFrameRate(c.host), c.console) << "host frame-rate type " << c.host;
}

// Exactly the three pull-down codes report true. Every other code below korFrameRateCount reports
// false.
TEST(FrameRates, PullDownRatesAreThe29_97And23_976Codes)
{
    for (int rate = 0; rate < korFrameRateCount; ++rate)
        EXPECT_EQ(TCArray::isPullDownRate(static_cast<KORFrameRates>(rate)),
                  rate == korFps2997 || rate == korFps2997Drop || rate == korFps23976)
            << "rate " << rate;
}

TEST(FrameRates, FramesPerSecondFollowTheConsoleTable)
{
    // Entry i holds the frames per second counted for code i. The pull-down codes count at their
    // nominal 30 or 24.
    const int expected[korFrameRateCount] = { 25, 30, 24, 30, 30, 24 };
    for (int rate = 0; rate < korFrameRateCount; ++rate)
        EXPECT_EQ(Vantor_Frame_rates[rate], expected[rate]) << "rate " << rate;
}
} // namespace
