// The instance's state inside the host's session: one "ZemlarkControl" element in
// JUCE's XML-to-binary block, with the console assignment, names, setup name,
// panel options and every control's value as attributes.
#pragma once

#include <JuceHeader.h>

class ZemlarkControlAudioProcessor;

namespace zcSession
{
// Most fader names a document may bring back; real sessions hold 2 (a channel) or 8-9 (master).
constexpr int maxRestoredNames = 16;

// Largest session block accepted; a real one is about 4 KB.
constexpr int maxSessionBlockBytes = 256 * 1024;

juce::XmlElement createDocument(ZemlarkControlAudioProcessor& processor);
void save(ZemlarkControlAudioProcessor& processor, juce::MemoryBlock& block);

// Save and restore are safe on any thread: hosts call them from their own.
// A block that is not this plug-in's document changes nothing and sends nothing:
// anything but a single "ZemlarkControl" element, or over maxSessionBlockBytes, is
// refused before it is parsed.
void restore(ZemlarkControlAudioProcessor& processor, const void* data, int sizeInBytes);
void applyDocument(ZemlarkControlAudioProcessor& processor, const juce::XmlElement& document);
} // namespace zcSession
