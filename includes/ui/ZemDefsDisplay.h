// Display constants shared by every screen: window rectangles, panel colours,
// and the knob and button image tables over the embedded image bundle.
// Images are decoded through juce::ImageCache, keyed by the bundle's data
// pointer, so all instances and screens share one bitmap per image.
#pragma once

#include <JuceHeader.h>

#include <array>
#include <cstdint>

namespace zemDefs
{
inline const juce::Rectangle<int> channelRect { 0, 0, 788, 363 };
inline const juce::Rectangle<int> masterRect { 0, 0, 564, 653 };
inline const juce::Rectangle<int> upperMasterPanel { 0, 0, 564, 158 };
inline const juce::Rectangle<int> lowerMasterPanel { 0, 0, 564, 495 };

inline const juce::Colour colZemlarkBlack { juce::uint8(44), juce::uint8(44), juce::uint8(44) };
inline const juce::Colour colZemlarkBlue { juce::uint8(47), juce::uint8(56), juce::uint8(68) };
// The ring around the control that has the keyboard focus.
inline const juce::Colour colFocusRing { 0xffffd84a };

// One embedded image; an absent image has a null pointer and size 0.
struct ImageData
{
    const char* data = nullptr;
    int32_t size = 0;
};

// The two bodies of a lit button in one colour.
struct ButtonData
{
    ImageData up;
    ImageData down;
};

// Layers of a knob, in drawing roles.
struct KnobData
{
    ImageData face;
    ImageData shadow;      // bright highlight drawn over the face
    ImageData notInFocus;  // face drawn while the knob is dimmed
    ImageData pointer;
    ImageData extraShadow; // shadow turned about a shifted centre
};

constexpr int numKnobTypes = 11;
constexpr int numButtonTypes = 5;

// Indexed by a screen's knob type: 0 black … 6 red Tern knobs, 7 concentric outer ring,
// 8 concentric inner cap, 9 traditional blue knob, 10 large grey knob.
extern const std::array<KnobData, numKnobTypes> knobImagesData;
// Indexed by a screen's button type: 0 grey, 1 red, 2 green, 3 blue, 4 yellow.
extern const std::array<ButtonData, numButtonTypes> buttonImagesData;

// The bundle entry for an identifier such as "Button_grey_up_png"; an absent image
// (after a debug assertion) when the bundle has no such entry.
ImageData getImageData(const char* resourceName);

// Decodes through the shared image cache. An absent image gives an empty image; data
// that does not decode gives an empty image after a debug assertion.
juce::Image getImage(const ImageData& image);
juce::Image getImage(const char* resourceName);

// Every bundle image but the glyph sheet has a twin drawn at twice its size
// ("<name>_2x.png"), for displays scaled above 100 %. The twin of an image that
// getImage decoded, or an invalid image when there is none.
juce::Image getDoubleImage(const juce::Image& image);

// Draws an image through a transform (in the image's own pixels), from its twin
// when the context has more than one device pixel per logical pixel.
void drawImageSharp(juce::Graphics& g, const juce::Image& image, const juce::AffineTransform& transform = {});
} // namespace zemDefs
