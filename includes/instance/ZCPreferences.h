// The preferences file shared by every instance: five keys holding "1" or "0"
// in JUCE's XML properties form (a "PROPERTIES" root, one "VALUE" element per
// key with "name" and "val" attributes). On Linux the file is
// ~/.ZemlarkControl/ZemlarkControl.settings (see docs/PREFERENCES.md).
//
// The processor calls load() once while it is built and save() each time the
// host asks for its state. Only the first instance in the process sets the
// shared record; after that the options screen owns it.
#pragma once

#include <JuceHeader.h>

#include "GlobalStoredData.h"
#include "HostDelivery.h"

namespace zcPrefs
{
struct Key
{
    const char* name;
    PreferenceFlag GlobalStoredData::*flag;
    bool valueWhenMissing;
};

// In file order.
inline const Key keys[] = {
    { "tooltipEnable", &GlobalStoredData::tooltipEnable, true },
    { "pluginFocus", &GlobalStoredData::pluginFocus, false },
    { "grabControls", &GlobalStoredData::grabControls, true },
    { "rotaryControls", &GlobalStoredData::rotaryControls, true },
    { "velocityControls", &GlobalStoredData::velocityControls, false },
};

// Where and how the file is kept; every instance's ApplicationProperties gets these.
juce::PropertiesFile::Options makeOptions();

// True when `text` has only the shape this plug-in writes: an optional XML declaration,
// one PROPERTIES element and VALUE elements with a name and a val attribute, at most
// 64 KiB. The file is edited by hand and read by the framework's XML parser, which reads
// past its buffer on some malformed input; only a file of this shape is handed to it.
// One pass over the bytes on a small fixed stack: the file may be read on any thread.
bool hasPreferencesShape(const std::string& text);

// Any thread, before the file is opened: a file without that shape is moved aside (to
// "<name>.bad", replacing an older one) with one log line, so the defaults apply and the
// next save writes a fresh file. Returns false when the file was moved aside.
bool setAsideIfMalformed(const juce::File& file);

// The record a file gives: a missing key (or a missing, empty or unreadable
// file) gives the key's default; a text counts as true when its integer value is not 0.
GlobalStoredData read(const juce::PropertiesFile& file);

// Offers the file's record to the shared settings (anything with
// bool setGlobalData(const GlobalStoredData&), first call in the process wins).
// Returns what setGlobalData returned.
template <typename SharedSettings>
bool load(const juce::PropertiesFile& file, SharedSettings& shared)
{
    return shared.setGlobalData(read(file));
}

// Writes the five keys (a key already holding the same text is left alone) and
// saves the file when anything changed or it is missing. A failed save is
// logged and kept pending, so the next save() tries again. Returns true when
// the file on disk holds the record.
bool save(juce::PropertiesFile& file, const GlobalStoredData& record);

// The "hostCallThread" key: which thread calls the host ("auto" when missing). Not
// one of the five shared preferences: every instance reads it when it is created,
// and the plug-in never writes it.
zcHostDelivery::Preference readHostCallThread(const juce::PropertiesFile& file);

// The "allowedConsoleNetworks" key: networks whose consoles are served besides this
// computer and the local ones (CIDR list, "" when missing). Read like hostCallThread.
constexpr const char* allowedConsoleNetworksKey = "allowedConsoleNetworks";
std::string readAllowedConsoleNetworks(const juce::PropertiesFile& file);
} // namespace zcPrefs
