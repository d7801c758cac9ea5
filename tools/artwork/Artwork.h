// Console artwork generator: shared drawing helpers.
// Every bitmap the plug-in shows is drawn here with vector graphics and
// written as PNG into resources/, so the artwork can be changed and rebuilt.
#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

namespace artwork
{
using juce::Colour;
using juce::Graphics;
using juce::Image;
using juce::Rectangle;

// One image to produce: its file name, binding size and painter.
struct Sheet
{
    juce::String file;
    int width;
    int height;
    std::function<void(Graphics&)> paint;
};

// The legend typeface, loaded from the TTF in resources/fonts (never from the system).
void setLegendTypeface(juce::Typeface::Ptr typeface);
juce::Font legendFont(float height);

// Colours shared by the panels and silk-screens.
namespace ink
{
const Colour silk { 0xffe8e4d8 };      // off-white silk-screen paint
const Colour silkDim { 0xffa8a49a };   // secondary legends, scale figures
const Colour legendDark { 0xff1b1b1b }; // legends printed on button caps
const Colour blueLook { 0xff2f3844 };  // RGB 47, 56, 68
const Colour blackLook { 0xff2c2c2c }; // RGB 44, 44, 44
} // namespace ink

// Text helpers: centred text shrunk horizontally when it would not fit.
void drawLegend(Graphics& g, const juce::String& text, Rectangle<float> area, float height, Colour colour,
                juce::Justification just = juce::Justification::centred);
// Lines separated by '\n', centred as a block.
void drawLegendLines(Graphics& g, const juce::String& text, Rectangle<float> area, float height, float lineGap,
                     Colour colour);

// Point at the given angle (radians clockwise from 12 o'clock) and radius around a centre.
juce::Point<float> polar(juce::Point<float> centre, float radius, float angle);

// Soft round glow/shadow: a radial gradient from colour at r0 to transparent at r1.
void softDisc(Graphics& g, juce::Point<float> centre, float r0, float r1, Colour colour);

// Tick marks on an arc (angles in radians), count ticks evenly spread, end ticks longer.
void drawScaleTicks(Graphics& g, juce::Point<float> centre, float rInner, float rOuter, float start, float end, int count,
                    Colour colour, float thickness = 1.0f);

// Flat panel textures.
void fillBrushed(Image& image, Colour base, int seed, float streakDepth);
void fillPainted(Image& image, Colour base, int seed);

// Panel furniture.
void drawScrew(Graphics& g, juce::Point<float> centre, float radius, float slotAngle);
void drawSeamH(Graphics& g, float y, float x0, float x1);
void drawSeamV(Graphics& g, float x, float y0, float y1);
void drawMakerSign(Graphics& g, Rectangle<float> area); // "KOR-Pell" badge
void drawWindow(Graphics& g, Rectangle<float> area, float corner); // recessed display window

// Sheets of each family (the list the generator writes).
std::vector<Sheet> knobSheets();
std::vector<Sheet> buttonSheets();
std::vector<Sheet> displaySheets(); // LEDs, digit strips, glyph sheet, sign, fader cap
std::vector<Sheet> panelSheets();
std::vector<Sheet> silkSheets();

// Common shapes reused by panels and silk-screens.
void drawFaderSlot(Graphics& g, float x, float yTop, float yBottom);
// dB scale beside a fader slot: travel from yTop (full) to yBottom (off).
void drawFaderScale(Graphics& g, float slotX, float yTop, float yBottom, bool labelsLeft, float fontHeight);
// Dark unlit meter segments behind a meter of `count` LEDs placed at (x, y) with size 15 x h.
void drawMeterSlots(Graphics& g, int x, int y, int height, int count);
} // namespace artwork
