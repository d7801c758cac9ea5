/*
 * Implements the shared drawing helpers the sheet painters call: a legend font held in one
 * process-wide typeface slot, text fitted to boxes, polar geometry for dials, seeded noise
 * textures and pieces of panel furniture. setLegendTypeface must run before any text is drawn,
 * because legendFont asserts the slot is set and every text helper goes through it. polar sets the
 * angle convention that drawScaleTicks and drawScrew rely on. drawFaderScale takes its marks from
 * TextValues, so the printed scale follows the same positions the plug-in uses.
 */
#include "Artwork.h"

#include "TextValues.h"

#include <cmath>

namespace artwork
{
namespace
{
juce::Typeface::Ptr& legendTypeface()
{
    // A function-local static exists on first use, so it is ready whatever order globals are
    // initialised in.
    static juce::Typeface::Ptr typeface;
    return typeface;
}
} // namespace

void setLegendTypeface(juce::Typeface::Ptr typeface)
{
    legendTypeface() = std::move(typeface);
}

juce::Font legendFont(float height)
{
    jassert(legendTypeface() != nullptr);
    return juce::Font(legendTypeface()).withHeight(height);
}

void drawLegend(Graphics& g, const juce::String& text, Rectangle<float> area, float height, Colour colour,
                juce::Justification just)
{
    auto font = legendFont(height);
    // Only the width is squeezed: a 60 px string in a 30 px box gets a horizontal scale of 0.5
    // while keeping its height.
    const float width = font.getStringWidthFloat(text);
    if (width > area.getWidth())
        font.setHorizontalScale(area.getWidth() / width);
    g.setFont(font);
    g.setColour(colour);
    g.drawText(text, area, just, false);
}

void drawLegendLines(Graphics& g, const juce::String& text, Rectangle<float> area, float height, float lineGap,
                     Colour colour)
{
    juce::StringArray lines;
    lines.addTokens(text, "\n", "");
    const float lineHeight = height + lineGap;
    // Block height is n lines × (height + gap) minus one gap; two lines at 10.5 with a 0.5 gap
    // give 21.5, so the first line starts 10.75 above the centre.
    const float total = lineHeight * float(lines.size()) - lineGap;
    float y = area.getCentreY() - total / 2.0f;
    for (const auto& line : lines)
    {
        drawLegend(g, line, { area.getX(), y, area.getWidth(), height }, height, colour);
        y += lineHeight;
    }
}

juce::Point<float> polar(juce::Point<float> centre, float radius, float angle)
{
    // Angle 0 points straight up and π/2 to the right, because screen y grows downward: x uses sin
    // and y subtracts cos.
    return { centre.x + radius * std::sin(angle), centre.y - radius * std::cos(angle) };
}

void softDisc(Graphics& g, juce::Point<float> centre, float r0, float r1, Colour colour)
{
    // When r1 is above zero, the default stops are replaced: the colour stays solid up to r0/r1,
    // clamped to 0…1, then fades out at r1. With r0 = 3 and r1 = 6, the disc is solid to half its
    // radius.
    juce::ColourGradient gradient(colour, centre.x, centre.y, colour.withAlpha(0.0f), centre.x + r1, centre.y, true);
    if (r1 > 0.0f)
    {
        gradient.clearColours();
        gradient.addColour(0.0, colour);
        gradient.addColour(juce::jlimit(0.0, 1.0, double(r0 / r1)), colour);
        gradient.addColour(1.0, colour.withAlpha(0.0f));
    }
    g.setGradientFill(gradient);
    g.fillEllipse(centre.x - r1, centre.y - r1, r1 * 2.0f, r1 * 2.0f);
}

void drawScaleTicks(Graphics& g, juce::Point<float> centre, float rInner, float rOuter, float start, float end, int count,
                    Colour colour, float thickness)
{
    g.setColour(colour);
    for (int i = 0; i < count; ++i)
    {
        // Ticks include both ends of the arc; a count of one draws a single tick at start. The end
        // ticks, and the middle one when there are 11, start 1.5 px further in and are 1.4 times
        // thicker.
        const float t = count > 1 ? float(i) / float(count - 1) : 0.0f;
        const float angle = start + t * (end - start);
        const bool major = i == 0 || i == count - 1 || (count == 11 && i == 5);
        const float r0 = major ? rInner - 1.5f : rInner;
        g.drawLine(juce::Line<float>(polar(centre, r0, angle), polar(centre, rOuter, angle)),
                   major ? thickness * 1.4f : thickness);
    }
}

namespace
{
// Small deterministic value noise for textures.
struct Noise
{
    // juce::Random with a fixed seed yields the same sequence each run, so regenerated textures
    // come out identical; next maps it onto -1…1.
    explicit Noise(int seed) : random(seed) {}
    float next() { return random.nextFloat() * 2.0f - 1.0f; }
    juce::Random random;
};

juce::uint8 clampByte(float v)
{
    // Rounds and clamps to 0…255, so offsets added near black or white saturate instead of
    // wrapping.
    return juce::uint8(juce::jlimit(0, 255, juce::roundToInt(v)));
}
} // namespace

void fillBrushed(Image& image, Colour base, int seed, float streakDepth)
{
    // Horizontal brushing: each scan line has its own slowly varying brightness,
    // so the grain runs along x and the PNG stays small.
    Noise noise(seed);
    juce::Image::BitmapData data(image, juce::Image::BitmapData::writeOnly);
    const float r = base.getRed(), gr = base.getGreen(), b = base.getBlue();
    for (int y = 0; y < image.getHeight(); ++y)
    {
        // Each row gets a constant offset plus a walk that closes 8 % of the gap to a target each
        // pixel; the target is redrawn every 23 px, so the brightness drifts smoothly along the
        // row. Blue takes 1.1 times the offset.
        const float lineOffset = noise.next() * streakDepth;
        float walk = 0.0f;
        float target = noise.next();
        for (int x = 0; x < image.getWidth(); ++x)
        {
            if (x % 23 == 0)
                target = noise.next();
            walk += (target - walk) * 0.08f;
            const float v = lineOffset + walk * streakDepth * 0.6f;
            data.setPixelColour(x, y, Colour(clampByte(r + v), clampByte(gr + v), clampByte(b + v * 1.1f)));
        }
    }
}

void fillPainted(Image& image, Colour base, int seed)
{
    // Satin paint: a gentle top-to-bottom sheen with a faint, coarse orange-peel.
    Noise noise(seed);
    juce::Image::BitmapData data(image, juce::Image::BitmapData::writeOnly);
    const int w = image.getWidth(), h = image.getHeight();
    // One noise value per 6 × 6 cell, with two spare columns and rows; cw must match the row
    // length used to size the grid so that the index (y/6)·cw + x/6 addresses it.
    std::vector<float> coarse(size_t((w / 6 + 2) * (h / 6 + 2)));
    for (auto& c : coarse)
        c = noise.next();
    const int cw = w / 6 + 2;
    for (int y = 0; y < h; ++y)
    {
        // Sheen runs from +3 at the top row through 0 at mid-height to just above -3 at the
        // bottom.
        const float sheen = 6.0f * (0.5f - float(y) / float(h));
        for (int x = 0; x < w; ++x)
        {
            const float peel = coarse[size_t((y / 6) * cw + x / 6)] * 1.2f;
            const float v = sheen + peel;
            data.setPixelColour(x, y,
                                Colour(clampByte(base.getRed() + v), clampByte(base.getGreen() + v),
                                       clampByte(base.getBlue() + v)));
        }
    }
}

void drawScrew(Graphics& g, juce::Point<float> centre, float radius, float slotAngle)
{
    // The shadow disc is offset down and right, matching the head gradient lit from the top left.
    softDisc(g, centre.translated(0.6f, 0.8f), radius * 0.7f, radius + 1.6f, Colour(0x90000000));
    juce::ColourGradient head(Colour(0xffd8d8d4), centre.x - radius * 0.6f, centre.y - radius * 0.6f,
                              Colour(0xff6c6c6a), centre.x + radius * 0.7f, centre.y + radius * 0.7f, false);
    g.setGradientFill(head);
    g.fillEllipse(centre.x - radius, centre.y - radius, radius * 2.0f, radius * 2.0f);
    g.setColour(Colour(0xff3a3a38));
    g.drawEllipse(centre.x - radius, centre.y - radius, radius * 2.0f, radius * 2.0f, 0.6f);
    // The slot runs across 80 % of the radius on each side of the centre, along slotAngle in
    // polar's clockwise-from-up convention.
    const auto a = polar(centre, radius * 0.8f, slotAngle);
    const auto b = polar(centre, radius * 0.8f, slotAngle + juce::MathConstants<float>::pi);
    g.setColour(Colour(0xff2a2a28));
    g.drawLine({ a, b }, 1.3f);
}

void drawSeamH(Graphics& g, float y, float x0, float x1)
{
    // A dark line before the position and a light one after it make the seam read as a groove;
    // drawSeamV does the same along x.
    g.setColour(Colour(0xc0000000));
    g.fillRect(x0, y - 1.0f, x1 - x0, 1.0f);
    g.setColour(Colour(0x30ffffff));
    g.fillRect(x0, y, x1 - x0, 1.0f);
}

void drawSeamV(Graphics& g, float x, float y0, float y1)
{
    g.setColour(Colour(0xc0000000));
    g.fillRect(x - 1.0f, y0, 1.0f, y1 - y0);
    g.setColour(Colour(0x30ffffff));
    g.fillRect(x, y0, 1.0f, y1 - y0);
}

void drawMakerSign(Graphics& g, Rectangle<float> area)
{
    // Red enamel badge with the maker's name in white.
    g.setColour(Colour(0x80000000));
    g.fillRoundedRectangle(area.translated(0.8f, 1.0f), 2.0f);
    juce::ColourGradient enamel(Colour(0xffd8302a), area.getX(), area.getY(), Colour(0xff8c1612), area.getX(),
                                area.getBottom(), false);
    g.setGradientFill(enamel);
    g.fillRoundedRectangle(area, 2.0f);
    g.setColour(Colour(0x60ffffff));
    g.drawRoundedRectangle(area.reduced(0.5f), 2.0f, 0.6f);
    drawLegend(g, "KOR-Pell", area.reduced(2.0f, 0.0f), area.getHeight() * 0.72f, ink::silk);
}

void drawWindow(Graphics& g, Rectangle<float> area, float corner)
{
    g.setColour(Colour(0xff050607));
    g.fillRoundedRectangle(area, corner);
    g.setColour(Colour(0xc0000000));
    g.drawRoundedRectangle(area.expanded(0.5f), corner + 0.5f, 1.0f);
    g.setColour(Colour(0x38ffffff));
    // The highlight sits 1 px below the window, inset by the corner radius, like a lit lower lip.
    g.drawLine(area.getX() + corner, area.getBottom() + 1.0f, area.getRight() - corner, area.getBottom() + 1.0f, 0.8f);
}

void drawFaderSlot(Graphics& g, float x, float yTop, float yBottom)
{
    // The slot is 5 px wide and centred on x.
    const Rectangle<float> slot(x - 2.5f, yTop, 5.0f, yBottom - yTop);
    g.setColour(Colour(0xff050505));
    g.fillRoundedRectangle(slot, 2.5f);
    g.setColour(Colour(0x40ffffff));
    g.drawLine(slot.getRight() + 0.5f, yTop + 2.0f, slot.getRight() + 0.5f, yBottom - 2.0f, 0.7f);
    g.setColour(Colour(0x80000000));
    g.drawLine(slot.getX() - 0.5f, yTop + 2.0f, slot.getX() - 0.5f, yBottom - 2.0f, 0.7f);
}

void drawFaderScale(Graphics& g, float slotX, float yTop, float yBottom, bool labelsLeft, float fontHeight)
{
    // The marks of the plug-in's own fader law, so the scale matches the values shown.
    struct Mark
    {
        juce::String text;
        float position;
    };
    std::vector<Mark> marks;
    for (const auto& point : TextValues::faderPos)
    {
        // cutStop gets its own glyph. Positive values get a leading "+", and other values print as
        // a plain magnitude, so -10 shows as "10" and 5 as "+5".
        const juce::String text = point.value == TextValues::cutStop ? juce::String::fromUTF8("\xe2\x88\x9e")
                                  : point.value > 0                  ? "+" + juce::String(point.value)
                                                                     : juce::String(-point.value);
        marks.push_back({ text, point.position });
    }
    const float side = labelsLeft ? -1.0f : 1.0f;
    for (const auto& mark : marks)
    {
        // Position 0 is at yBottom and 1 at yTop; position 0.5 lands midway between them.
        const float y = yBottom - mark.position * (yBottom - yTop);
        // The "0" mark is emphasised with a 10 px tick instead of 7, a thicker line and brighter
        // paint.
        const bool unity = mark.text == "0";
        const float len = unity ? 10.0f : 7.0f;
        g.setColour(unity ? ink::silk : ink::silkDim);
        const float x0 = slotX + side * 5.0f;
        g.drawLine(x0, y, x0 + side * len, y, unity ? 1.2f : 0.8f);
        // Mirror tick on the other side of the slot, shorter.
        g.drawLine(slotX - side * 5.0f, y, slotX - side * 9.0f, y, 0.8f);
        // Labels go in a 17 px box, right-justified 18 px beyond the tick end on the left side, or
        // left-justified 1 px past it on the right.
        const float tx = labelsLeft ? x0 - len - 18.0f : x0 + len + 1.0f;
        drawLegend(g, mark.text, { tx, y - fontHeight / 2.0f - 0.5f, 17.0f, fontHeight },
                   fontHeight, unity ? ink::silk : ink::silkDim,
                   labelsLeft ? juce::Justification::centredRight : juce::Justification::centredLeft);
    }
}

void drawMeterSlots(Graphics& g, int x, int y, int height, int count)
{
    // Same geometry as the meter: LED i at bottom - 15 - 9 * i, lit body 11 x 7 in the middle of its 15 x 15 cell.
    const int bottom = y + height;
    g.setColour(Colour(0xff0a0a0a));
    // With three LEDs, the plate starts 2 px below the top cell (bottom - 31) and is 9·2 + 11 = 29
    // px tall, ending at bottom - 2. That is 2 px below the lowest lit body, which spans bottom -
    // 11 to bottom - 4.
    g.fillRoundedRectangle(float(x + 1), float(bottom - 15 - 9 * (count - 1) + 2), 13.0f,
                           float(9 * (count - 1) + 11), 2.0f);
    for (int i = 0; i < count; ++i)
    {
        const float top = float(bottom - 15 - 9 * i + 4);
        g.setColour(Colour(0xff1e1f1d));
        g.fillRoundedRectangle(float(x + 2), top, 11.0f, 7.0f, 1.0f);
    }
}
} // namespace artwork
