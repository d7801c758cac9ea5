// Meter LEDs, the seven-segment digit strips, the glyph sheet of the name
// displays, the maker's sign and the fader cap.
#include "Artwork.h"

namespace artwork
{
namespace
{
// -- Meter LED: 15 x 15 cell, lit body 11 x 7 in the middle (neighbours overlap by 6 px) --

void led(Graphics& g, Colour colour)
{
    // The lit body spans x 2 to 13 and y 4 to 11, so its centre is (7.5, 7.5), the middle of the
    // 15-pixel cell.
    const Rectangle<float> body { 2.0f, 4.0f, 11.0f, 7.0f };
    const auto c = body.getCentre();
    // The radial glow has a radius of 7.5, so it fades to nothing exactly at the cell's left and
    // right edges, where neighbouring LEDs overlap.
    juce::ColourGradient glow(colour.withAlpha(0.45f), c.x, c.y, colour.withAlpha(0.0f), c.x + 7.5f, c.y, true);
    g.setGradientFill(glow);
    // The glow fills the whole cell; every point beyond the radius takes the outer, fully
    // transparent colour.
    g.fillRect(Rectangle<float>(0, 0, 15, 15));
    // The lens hot spot sits 1 px above the centre and darkens over 6 px towards the rim.
    juce::ColourGradient lens(colour.brighter(0.6f), c.x, c.y - 1.0f, colour.darker(0.2f), c.x + 6.0f, c.y, true);
    g.setGradientFill(lens);
    g.fillRoundedRectangle(body, 1.0f);
    g.setColour(Colour(0x50ffffff));
    g.drawLine(body.getX() + 1.5f, body.getY() + 1.2f, body.getRight() - 1.5f, body.getY() + 1.2f, 0.8f);
}

// -- Seven-segment strips: 11 cells of 24 x 39, digits 0-9 then a dash ---------------------

// Segment order a b c d e f g.
constexpr juce::uint8 segmentMasks[11] = {
    0x3f, 0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d, 0x07, 0x7f, 0x6f, 0x40,
};

// Returns one closed hexagonal bar: 0 to 5 go round the outline starting at the top, and any other
// value gives the middle bar. Bars are centred on the box edges, so with t = 3.2 they reach h =
// 1.6 px outside the box.
juce::Path segmentPath(int segment, Rectangle<float> box, float t)
{
    // Hexagonal bars; box is the digit's outline, t the bar thickness.
    const float x0 = box.getX(), x1 = box.getRight(), y0 = box.getY(), y1 = box.getBottom(), ym = box.getCentreY();
    // The gap shortens every bar by 0.9 px at each end, so neighbouring segments leave a slit
    // instead of touching.
    const float h = t / 2.0f, gap = 0.9f;
    juce::Path p;
    // A horizontal bar tapers to points at x0 + gap and x1 - gap and is t tall where it is full
    // width.
    auto horizontal = [&](float y) {
        p.startNewSubPath(x0 + gap, y);
        p.lineTo(x0 + gap + h, y - h);
        p.lineTo(x1 - gap - h, y - h);
        p.lineTo(x1 - gap, y);
        p.lineTo(x1 - gap - h, y + h);
        p.lineTo(x0 + gap + h, y + h);
        p.closeSubPath();
    };
    // A vertical bar at x from ya to yb, pointed at both ends in the same way.
    auto vertical = [&](float x, float ya, float yb) {
        p.startNewSubPath(x, ya + gap);
        p.lineTo(x + h, ya + gap + h);
        p.lineTo(x + h, yb - gap - h);
        p.lineTo(x, yb - gap);
        p.lineTo(x - h, yb - gap - h);
        p.lineTo(x - h, ya + gap + h);
        p.closeSubPath();
    };
    switch (segment)
    {
    case 0: horizontal(y0); break;
    case 1: vertical(x1, y0, ym); break;
    case 2: vertical(x1, ym, y1); break;
    case 3: horizontal(y1); break;
    case 4: vertical(x0, ym, y1); break;
    case 5: vertical(x0, y0, ym); break;
    default: horizontal(ym); break;
    }
    return p;
}

void sevenSegmentStrip(Graphics& g, Colour lit)
{
    // The strip is opaque black, unlike the LED sheets, which stay transparent around their glow.
    g.fillAll(Colour(0xff000000));
    for (int cell = 0; cell < 11; ++cell)
    {
        // Cell 3 gives a box from x 78 to 90.5 and y 4.5 to 34.5, which leaves 6 px before the
        // digit and 5.5 px after it in the 24-pixel cell.
        const Rectangle<float> box { float(cell * 24) + 6.0f, 4.5f, 12.5f, 30.0f };
        // The shear moves each point left by 0.09·y, and the translation cancels that on the box's
        // centre line at y 19.5. The top of a digit therefore shifts 1.35 px right and the bottom
        // 1.35 px left, a forward slant about the middle.
        const auto slant = juce::AffineTransform::shear(-0.09f, 0.0f).translated(0.09f * box.getCentreY(), 0.0f);
        for (int s = 0; s < 7; ++s)
        {
            auto path = segmentPath(s, box, 3.2f);
            path.applyTransform(slant);
            // Bit s of the cell's mask says whether segment s is lit; cell 10 is the dash.
            if ((segmentMasks[cell] >> s) & 1)
            {
                // Bloom first, then the bright segment.
                g.setColour(lit.withAlpha(0.28f));
                // The wide translucent stroke spreads 1.3 px beyond the outline; the solid fill
                // then covers its inner half.
                g.strokePath(path, juce::PathStrokeType(2.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
                g.setColour(lit);
                g.fillPath(path);
                g.setColour(lit.brighter(0.8f).withAlpha(0.6f));
                g.strokePath(path, juce::PathStrokeType(0.5f));
            }
            else
            {
                // Unlit segments are still drawn faintly, so the whole digit shape shows.
                g.setColour(lit.withAlpha(0.09f));
                g.fillPath(path);
            }
        }
    }
}

// -- Glyph sheet: 16 columns x 8 rows of 96 x 128 cells, character codes 0-127 ---------

void glyphSheet(Graphics& g)
{
    const Colour phosphor(0xffd6f2ff);
    // Only codes 33 to 126 are drawn; the cells of codes 0 to 32 and 127 keep the cleared,
    // transparent pixels of the image.
    for (int code = 33; code < 127; ++code)
    {
        // Code 65 lands in column 1, row 4, so its cell starts at (96, 512).
        const Rectangle<float> cell { float((code % 16) * 96), float((code / 16) * 128), 96.0f, 128.0f };
        const juce::String text = juce::String::charToString(juce::juce_wchar(code));
        const auto area = cell.reduced(6.0f, 4.0f);
        // Soft glow under the glyph, as a vacuum-fluorescent display has.
        for (const float spread : { 5.0f, 2.5f })
        {
            juce::Path glyph;
            juce::GlyphArrangement arrangement;
            // A height of 118 nearly fills the 120-pixel-high area. A glyph wider than the
            // 84-pixel area is squeezed horizontally to that width.
            auto font = legendFont(118.0f);
            const float width = font.getStringWidthFloat(text);
            if (width > area.getWidth())
                font.setHorizontalScale(area.getWidth() / width);
            arrangement.addFittedText(font, text, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                      juce::Justification::centred, 1, 1.0f);
            arrangement.createPath(glyph);
            // The 10-pixel stroke is the outer glow at alpha 0.10, and the 5-pixel stroke is the
            // inner glow at 0.22. Only the second pass fills the glyph, so the solid glyph lies on
            // top of both glows.
            g.setColour(phosphor.withAlpha(spread > 3.0f ? 0.10f : 0.22f));
            g.strokePath(glyph, juce::PathStrokeType(spread * 2.0f, juce::PathStrokeType::curved,
                                                     juce::PathStrokeType::rounded));
            if (spread < 3.0f)
            {
                g.setColour(phosphor);
                g.fillPath(glyph);
            }
        }
    }
}

// -- Maker's sign for the pop-up: 15 x 12 ----------------------------------------------

void pellSign(Graphics& g)
{
    // The half-pixel inset keeps the 14 x 11 badge and its outline inside the 15 x 12 sheet.
    const Rectangle<float> badge { 0.5f, 0.5f, 14.0f, 11.0f };
    juce::ColourGradient enamel(Colour(0xffe0362e), 0, 0, Colour(0xff8a1410), 0, 12, false);
    g.setGradientFill(enamel);
    g.fillRoundedRectangle(badge, 2.0f);
    g.setColour(Colour(0xfff4efe4));
    g.drawRoundedRectangle(badge.reduced(0.5f), 1.8f, 0.7f);
    // The legend box is inset 1.5 px left and right and 0.5 px top and bottom.
    drawLegend(g, "KP", badge.reduced(1.5f, 0.5f), 9.5f, Colour(0xfff8f4ea));
}

// -- Fader cap: 48 x 68 -----------------------------------------------------------------

void faderCap(Graphics& g)
{
    const Rectangle<float> body { 5.0f, 3.0f, 38.0f, 61.0f };
    // Shadow on the panel below the cap.
    for (int i = 4; i >= 1; --i)
    {
        // Four layers at alpha 0.12 reach 1 to 4 px beyond the shifted body. They stack up near
        // the cap, so the shadow is darkest close to it and thins outward.
        g.setColour(Colour::fromFloatRGBA(0, 0, 0, 0.12f));
        g.fillRoundedRectangle(body.translated(1.5f, 2.5f).expanded(float(i)), 4.0f + float(i));
    }
    juce::ColourGradient sides(Colour(0xff2b2c2f), body.getX(), 0, Colour(0xff121314), body.getRight(), 0, false);
    sides.addColour(0.5, Colour(0xff3a3b3f));
    g.setGradientFill(sides);
    g.fillRoundedRectangle(body, 4.0f);
    // Two sloped grip faces meeting at the index line.
    const auto upper = Rectangle<float>(body.getX() + 2.0f, body.getY() + 2.0f, body.getWidth() - 4.0f, 27.0f);
    // The lower face starts at y 35 and the upper face ends at y 32, which leaves the band that
    // the index line fills.
    const auto lower = Rectangle<float>(body.getX() + 2.0f, body.getCentreY() + 1.5f, body.getWidth() - 4.0f, 27.0f);
    juce::ColourGradient upperFace(Colour(0xff6d6f74), 0, upper.getY(), Colour(0xff33353a), 0, upper.getBottom(), false);
    g.setGradientFill(upperFace);
    g.fillRoundedRectangle(upper, 3.0f);
    juce::ColourGradient lowerFace(Colour(0xff2a2c30), 0, lower.getY(), Colour(0xff4d5055), 0, lower.getBottom(), false);
    g.setGradientFill(lowerFace);
    g.fillRoundedRectangle(lower, 3.0f);
    for (int i = 0; i < 5; ++i)
    {
        const float yu = upper.getY() + 4.0f + float(i) * 4.6f;
        const float yl = lower.getBottom() - 4.0f - float(i) * 4.6f;
        for (const float y : { yu, yl })
        {
            g.setColour(Colour(0x60000000));
            // Both faces share x and width, so the upper face's edges also bound the lower
            // grooves.
            g.drawLine(upper.getX() + 2.0f, y, upper.getRight() - 2.0f, y, 1.0f);
            g.setColour(Colour(0x28ffffff));
            g.drawLine(upper.getX() + 2.0f, y + 1.0f, upper.getRight() - 2.0f, y + 1.0f, 0.6f);
        }
    }
    // White index line across the middle of the cap.
    g.setColour(Colour(0xfff6f4ee));
    // The line covers y 33 to 35, in the band between the two faces.
    g.fillRect(body.getX() + 1.0f, 33.0f, body.getWidth() - 2.0f, 2.0f);
    g.setColour(Colour(0xff0a0a0a));
    // The outline is drawn last, so it sits over both faces and the index line.
    g.drawRoundedRectangle(body, 4.0f, 1.0f);
}
} // namespace

// Each entry pairs a file name and pixel size with its painter; the three LEDs share one painter
// and the two strips another, differing only in colour. The sizes match the painters' layouts: 11
// cells × 24 = 264 for the strips, and 16 × 96 by 8 × 128 for the glyph sheet.
std::vector<Sheet> displaySheets()
{
    return {
        { "LED_green.png", 15, 15, [](Graphics& g) { led(g, Colour(0xff46f05a)); } },
        { "LED_yellow.png", 15, 15, [](Graphics& g) { led(g, Colour(0xffffd428)); } },
        { "LED_red.png", 15, 15, [](Graphics& g) { led(g, Colour(0xffff3a2c)); } },
        { "7SegmentGreen.png", 264, 39, [](Graphics& g) { sevenSegmentStrip(g, Colour(0xff4dff6a)); } },
        { "7SegmentRed.png", 264, 39, [](Graphics& g) { sevenSegmentStrip(g, Colour(0xffff3b2a)); } },
        { "Big_Font.png", 1536, 1024, glyphSheet },
        { "PellSign.png", 15, 12, pellSign },
        { "Fader_knob.png", 48, 68, faderCap },
    };
}
} // namespace artwork
