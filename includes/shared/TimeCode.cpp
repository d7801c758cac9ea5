#include "TimeCode.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

const int Vantor_Frame_rates[korFrameRateCount] = { 25, 30, 24, 30, 30, 24 };

namespace
{
// Beyond this a double no longer holds whole seconds exactly; such a time is nonsense anyway.
constexpr double largestSeconds = 9.0e15;

constexpr double pullDown = 1.001;
constexpr double dropFrameRate = 30000.0 / 1001.0;
constexpr double roundingFrames = 0.005;

double validSeconds(double seconds) noexcept
{
    return (std::isfinite(seconds) && seconds > 0.0 && seconds < largestSeconds) ? seconds : 0.0;
}

void setClock(TCArray& tc, std::int64_t wholeSeconds) noexcept
{
    tc.hours = static_cast<std::uint8_t>(wholeSeconds / 3600);
    tc.minutes = static_cast<std::uint8_t>((wholeSeconds / 60) % 60);
    tc.seconds = static_cast<std::uint8_t>(wholeSeconds % 60);
}

// Drop-frame timecode keeps its labels in step with the clock: frame numbers 0
// and 1 are skipped at the start of every minute except each tenth, and the
// frames themselves run at 29.97 a second.
//
// The rule, as counted here: n = whole frames at 30000/1001 a second since zero;
// with D = n / 17982 (ten-minute blocks) and M = n % 17982, the label's frame
// number is n + 18 D + 2 ((M - 2) / 1798) when M > 1, else n + 18 D, read at 30
// a second. So one hour of clock time reads 01:00:00;00 (the labels gain 0.108 of a
// frame an hour on the clock: ten hours read 10:00:00;01). Scaling the time by 1.001
// and counting at 30 without the skips would label that hour 01:00:03;18: 108 labels
// too many.
TCArray dropFrameTimecode(double seconds, bool round) noexcept
{
    constexpr std::int64_t framesPerTenMinutes = 17982; // 10 * 60 * 30 - 9 * 2
    constexpr std::int64_t framesPerDroppedMinute = 1798;

    auto count = static_cast<std::int64_t>(seconds * dropFrameRate + (round ? roundingFrames : 0.0));
    const auto tens = count / framesPerTenMinutes;
    const auto rest = count % framesPerTenMinutes;
    count += 18 * tens + (rest > 1 ? 2 * ((rest - 2) / framesPerDroppedMinute) : 0);

    TCArray tc;
    setClock(tc, count / 30);
    tc.frames = static_cast<std::uint8_t>(count % 30);
    return tc;
}
} // namespace

KORFrameRates TCArray::juceToVantorFrameRate(int hostFrameRateType) noexcept
{
    switch (hostFrameRateType)
    {
        case 0: return korFps23976;
        case 1: return korFps24;
        case 2: return korFps25;
        case 3: return korFps2997;
        case 4: return korFps30;
        case 5: return korFps2997Drop;
        case 6: return korFps2997Drop;
        default: return korFps25;
    }
}

bool TCArray::isPullDownRate(KORFrameRates rate) noexcept
{
    return rate == korFps2997 || rate == korFps2997Drop || rate == korFps23976;
}

TCArray TCArray::ConvertSecondsToHMSF(double seconds, int rate, bool round) noexcept
{
    if (rate < 0 || rate >= korFrameRateCount)
        rate = korFps25;

    double t = validSeconds(seconds);
    if (rate == korFps2997Drop)
        return dropFrameTimecode(t, round);
    if (isPullDownRate(static_cast<KORFrameRates>(rate)))
        t /= pullDown; // 29.97 and 23.976 count whole frames at 30 and 24 a second

    const double whole = std::floor(t);
    const int framesPerSecond = Vantor_Frame_rates[rate];
    const int frames = static_cast<int>((t - whole) * framesPerSecond + (round ? roundingFrames : 0.0));

    TCArray tc;
    setClock(tc, static_cast<std::int64_t>(whole));
    // The rounding nudge must not push the last frame of a second onto a frame number that does not exist.
    tc.frames = static_cast<std::uint8_t>(frames < framesPerSecond ? frames : framesPerSecond - 1);
    return tc;
}

std::string TCArray::GetTCString() const
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d:%02d", hours, minutes, seconds, frames);
    return text;
}
