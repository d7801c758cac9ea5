// The five user preferences shared by every instance in the host process.
// The options screen writes them on the message thread while each instance's
// console cycle reads pluginFocus on its own timer thread, so every flag is a
// single byte with atomic access. The flags are independent of each other and
// of any other data, so relaxed ordering is enough. Plain C++, no JUCE.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// One preference flag: reads and writes like a bool, copies by value.
class PreferenceFlag
{
public:
    constexpr PreferenceFlag(bool initial = false) noexcept : value(initial ? 1 : 0) {}
    PreferenceFlag(const PreferenceFlag& other) noexcept : value(other.load() ? 1 : 0) {}

    PreferenceFlag& operator=(const PreferenceFlag& other) noexcept
    {
        store(other.load());
        return *this;
    }
    PreferenceFlag& operator=(bool newValue) noexcept
    {
        store(newValue);
        return *this;
    }

    operator bool() const noexcept { return load(); }

    bool load() const noexcept { return value.load(std::memory_order_relaxed) != 0; }
    void store(bool newValue) noexcept { value.store(newValue ? 1 : 0, std::memory_order_relaxed); }

private:
    std::atomic<std::uint8_t> value;
};

static_assert(std::atomic<std::uint8_t>::is_always_lock_free, "a flag must never take a lock");
static_assert(sizeof(PreferenceFlag) == 1, "one byte per flag");

// Defaults are the record's own; a preferences file without a key gives
// different ones for pluginFocus (see ZCPreferences.h).
struct GlobalStoredData
{
    PreferenceFlag tooltipEnable { true };     // byte 0: the editor shows tooltips
    PreferenceFlag pluginFocus { true };       // byte 1: console focus is shown and followed
    PreferenceFlag grabControls { true };      // byte 2: a new claim asks the console for its settings
    PreferenceFlag rotaryControls { true };    // byte 3: knobs follow the mouse around the knob
    PreferenceFlag velocityControls { false }; // byte 4: knobs follow the mouse speed

    friend bool operator==(const GlobalStoredData& a, const GlobalStoredData& b) noexcept
    {
        return a.tooltipEnable == b.tooltipEnable && a.pluginFocus == b.pluginFocus
               && a.grabControls == b.grabControls && a.rotaryControls == b.rotaryControls
               && a.velocityControls == b.velocityControls;
    }
    friend bool operator!=(const GlobalStoredData& a, const GlobalStoredData& b) noexcept { return !(a == b); }
};

static_assert(sizeof(GlobalStoredData) == 5, "five preference bytes");
static_assert(offsetof(GlobalStoredData, tooltipEnable) == 0, "byte 0");
static_assert(offsetof(GlobalStoredData, pluginFocus) == 1, "byte 1");
static_assert(offsetof(GlobalStoredData, grabControls) == 2, "byte 2");
static_assert(offsetof(GlobalStoredData, rotaryControls) == 3, "byte 3");
static_assert(offsetof(GlobalStoredData, velocityControls) == 4, "byte 4");
