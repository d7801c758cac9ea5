// Timecode as the console shows it: the host's play time in seconds turned into
// hours, minutes, seconds and frames at one of the console's frame rates.
// Plain C++; the host's frame-rate type is taken as its numeric value, so the
// plug-in passes juce::AudioPlayHead's types straight in without this header
// needing JUCE.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

// The console's frame-rate codes.
enum KORFrameRates : int
{
    korFps25 = 0,
    korFps2997 = 1,       // 29.97, counted as 30 frames a second
    korFps24 = 2,
    korFps2997Drop = 3,   // 29.97 drop-frame
    korFps30 = 4,
    korFps23976 = 5,      // 23.976, counted as 24 frames a second
    korFrameRateCount = 6
};

// Frames per second used for the frames field, by code.
extern const int Vantor_Frame_rates[korFrameRateCount];

struct TCArray
{
    std::uint8_t frames;
    std::uint8_t seconds;
    std::uint8_t minutes;
    std::uint8_t hours;

    TCArray() noexcept { Init(); }
    void Init() noexcept { frames = seconds = minutes = hours = 0; }

    // The host's frame-rate type by its value (juce::AudioPlayHead::FrameRateType):
    // 0 23.976, 1 24, 2 25, 3 29.97, 4 30, 5 29.97 drop, 6 30 drop; anything else is 25.
    static KORFrameRates juceToVantorFrameRate(int hostFrameRateType) noexcept;

    // Either the host's enum itself or its frame-rate object (which reports the enum by getType()).
    template <typename HostFrameRate>
    static KORFrameRates juceToVantorFrameRate(const HostFrameRate& rate) noexcept
    {
        if constexpr (std::is_enum<HostFrameRate>::value)
            return juceToVantorFrameRate(static_cast<int>(rate));
        else
            return juceToVantorFrameRate(static_cast<int>(rate.getType()));
    }

    static bool isPullDownRate(KORFrameRates rate) noexcept;

    // A rate outside the console's codes counts as 25. A negative, infinite or
    // NaN time reads as zero. round adds 0.005 of a frame so a time that sits on
    // a frame boundary is not shown one frame early through float error.
    static TCArray ConvertSecondsToHMSF(double seconds, int rate, bool round) noexcept;

    // "hh:mm:ss:ff"
    std::string GetTCString() const;
};

static_assert(sizeof(TCArray) == 4, "frames, seconds, minutes, hours");
static_assert(offsetof(TCArray, frames) == 0 && offsetof(TCArray, seconds) == 1
                  && offsetof(TCArray, minutes) == 2 && offsetof(TCArray, hours) == 3,
              "byte order of a timecode value");
