// Knob layers. Faces and pointers point at 12 o'clock: the knob widget rotates
// them through its arc. Highlights ("bright shadow") are lit from the top left
// and are never rotated, so a rotated face keeps its light where it belongs.
#include "Artwork.h"

#include <cmath>

namespace artwork
{
namespace
{
// A full turn in radians, used to space knurl lines and outline samples evenly.
constexpr float twoPi = juce::MathConstants<float>::twoPi;

// Returns the bounding square of a circle of radius r around c, the form the ellipse calls take.
Rectangle<float> circle(juce::Point<float> c, float r)
{
    return { c.x - r, c.y - r, r * 2.0f, r * 2.0f };
}

void fillRadial(Graphics& g, juce::Point<float> c, float r, Colour inner, Colour outer)
{
    // A radial gradient with the inner colour at c and the outer colour at distance r in every
    // direction.
    juce::ColourGradient gradient(inner, c.x, c.y, outer, c.x + r, c.y, true);
    g.setGradientFill(gradient);
    g.fillEllipse(circle(c, r));
}

void knurl(Graphics& g, juce::Point<float> c, float r0, float r1, int count, Colour dark, Colour light)
{
    for (int i = 0; i < count; ++i)
    {
        const float a = twoPi * float(i) / float(count);
        g.setColour(dark);
        g.drawLine({ polar(c, r0, a), polar(c, r1, a) }, 1.1f);
        g.setColour(light);
        g.drawLine({ polar(c, r0, a + 0.045f), polar(c, r1, a + 0.045f) }, 0.6f);
    }
}

// Draws the pointer along angle 0, the 12 o'clock direction the widget rotates from, from radius
// r0 to r1 with round caps.
void pointerLine(Graphics& g, juce::Point<float> c, float r0, float r1, float width, Colour colour, Colour edge)
{
    juce::Path line;
    line.startNewSubPath(polar(c, r0, 0.0f));
    line.lineTo(polar(c, r1, 0.0f));
    const auto stroke = [](float w) {
        return juce::PathStrokeType(w, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    };
    // A fully transparent edge skips the outline pass. Otherwise the edge stroke is 1.4 px wider
    // than the pointer, so 0.7 px of it shows on each side.
    if (!edge.isTransparent())
    {
        g.setColour(edge);
        g.strokePath(line, stroke(width + 1.4f));
    }
    g.setColour(colour);
    g.strokePath(line, stroke(width));
}

// Top-left specular light inside a circle (or annulus when rHole > 0), never rotated.
void highlight(Graphics& g, juce::Point<float> c, float r, float rHole, float strength)
{
    // Restores the clip region on return, so the clip set below does not affect later drawing on
    // g.
    juce::Graphics::ScopedSaveState save(g);
    juce::Path clip;
    clip.addEllipse(circle(c, r));
    if (rHole > 0.0f)
    {
        clip.addEllipse(circle(c, rHole));
        // Even-odd winding turns the inner ellipse into a hole, so only the ring between rHole and
        // r is lit.
        clip.setUsingNonZeroWinding(false);
    }
    g.reduceClipRegion(clip);
    // The hot spot sits 0.38 r left of and 0.45 r above the centre; for the tern skirt (r 22) that
    // is about 8.4 px left and 9.9 px up.
    const auto hot = c.translated(-r * 0.38f, -r * 0.45f);
    // Radial fade from the given strength at the hot spot to zero at 0.95 r away.
    juce::ColourGradient spot(Colour::fromFloatRGBA(1, 1, 1, strength), hot.x, hot.y, Colour::fromFloatRGBA(1, 1, 1, 0),
                              hot.x + r * 0.95f, hot.y, true);
    g.setGradientFill(spot);
    g.fillEllipse(circle(c, r));
    // The whole rim catches some light, the top left most; the bottom right is in shade.
    g.setColour(Colour::fromFloatRGBA(1, 1, 1, strength * 0.3f));
    g.drawEllipse(circle(c, r - 0.8f), 1.0f);
    juce::Path rimLit, rimShade;
    // JUCE arc angles run clockwise from 12 o'clock. So -2.2 to 0.5 rad covers the lower left, the
    // left side and the top, and 1.0 to 3.6 rad runs from the right through the bottom.
    rimLit.addCentredArc(c.x, c.y, r - 0.8f, r - 0.8f, 0.0f, -2.2f, 0.5f, true);
    rimShade.addCentredArc(c.x, c.y, r - 0.8f, r - 0.8f, 0.0f, 1.0f, 3.6f, true);
    g.setColour(Colour::fromFloatRGBA(1, 1, 1, strength * 0.9f));
    g.strokePath(rimLit, juce::PathStrokeType(1.3f));
    g.setColour(Colour::fromFloatRGBA(0, 0, 0, 0.35f));
    g.strokePath(rimShade, juce::PathStrokeType(1.6f));
}

// Not-in-focus layer: a smoked cover that mutes the face, with a dim pointer so the
// knob still reads its position.
void smoked(Graphics& g, juce::Point<float> c, float r, float rHole, float pointerFrom, float pointerTo)
{
    juce::Path cover;
    cover.addEllipse(circle(c, r));
    if (rHole > 0.0f)
    {
        cover.addEllipse(circle(c, rHole));
        cover.setUsingNonZeroWinding(false);
    }
    g.setColour(Colour(0xb4181a1e));
    // Fills the disc with translucent dark grey over the face beneath, or only the ring when rHole
    // > 0.
    g.fillPath(cover);
    // A range of zero length draws no pointer, as for the outer concentric ring, which passes 0
    // and 0.
    if (pointerTo > pointerFrom)
        pointerLine(g, c, pointerFrom, pointerTo, 2.0f, Colour(0xff6a6a6a), Colour(0x00000000));
}

// -- Tern knobs: 56 x 56, black skirt with a coloured cap and a white line ---------------------

const juce::Point<float> ternCentre { 28.0f, 28.0f };
// A skirt radius of 22 leaves 6 px round the knob in the 56-pixel sheet for its shadow.
constexpr float ternSkirt = 22.0f;
constexpr float ternCap = 14.5f;

void ternFace(Graphics& g, Colour cap)
{
    const auto c = ternCentre;
    // Shadow, skirt, knurl and cap are painted in that order, each over the last.
    softDisc(g, c, ternSkirt - 2.0f, ternSkirt + 5.5f, Colour(0x90000000));
    fillRadial(g, c, ternSkirt, Colour(0xff3a3b3d), Colour(0xff141516));
    // The knurl covers only the outer 3.2 px of the skirt.
    knurl(g, c, ternSkirt - 3.2f, ternSkirt, 36, Colour(0xff070707), Colour(0x30ffffff));
    g.setColour(Colour(0xff0b0b0c));
    g.drawEllipse(circle(c, ternSkirt - 0.5f), 1.0f);
    // Cap: a recessed ring, then the coloured top.
    fillRadial(g, c, ternCap + 1.5f, Colour(0xff101010), Colour(0xff262626));
    fillRadial(g, c, ternCap, cap.brighter(0.35f), cap.darker(0.45f));
    g.setColour(cap.darker(0.8f).withAlpha(0.8f));
    g.drawEllipse(circle(c, ternCap - 0.3f), 0.8f);
    // The pointer starts 3.5 px from the centre and crosses the cap to the skirt's edge.
    pointerLine(g, c, 3.5f, ternSkirt - 0.5f, 2.4f, Colour(0xfff4f2ea), Colour(0x90000000));
}

void ternBrightShadow(Graphics& g)
{
    highlight(g, ternCentre, ternSkirt, 0.0f, 0.6f);
}

void ternNotFocus(Graphics& g)
{
    // The cover radius of 22.5 reaches 0.5 px past the skirt; the dim pointer spans the same radii
    // as the face's pointer.
    smoked(g, ternCentre, ternSkirt + 0.5f, 0.0f, 3.5f, ternSkirt - 0.5f);
}

// -- Concentric knob: 84 x 84, outer frequency ring and inner level cap --------------------

const juce::Point<float> dualCentre { 42.0f, 42.0f };
// ringOuter and ringInner bound the turning ring. innerCap is 2 px smaller than ringInner, so the
// cap layer fits inside the ring's well.
constexpr float ringOuter = 36.0f;
constexpr float ringInner = 22.0f;
constexpr float innerCap = 20.0f;

void dualOuter(Graphics& g)
{
    const auto c = dualCentre;
    softDisc(g, c, ringOuter - 2.0f, ringOuter + 5.5f, Colour(0x90000000));
    fillRadial(g, c, ringOuter, Colour(0xff5b5e63), Colour(0xff2b2d31));
    knurl(g, c, ringOuter - 4.5f, ringOuter, 60, Colour(0xff121315), Colour(0x38ffffff));
    // Flat top of the ring, then the well the inner cap sits in.
    g.setColour(Colour(0xff45484d));
    // This circle marks where the knurl, which starts at radius 31.5, meets the ring's flat top.
    g.drawEllipse(circle(c, ringOuter - 5.2f), 1.0f);
    // The dark well has radius 22.5; the inner cap, radius 20, is drawn over it on its own layer.
    fillRadial(g, c, ringInner + 0.5f, Colour(0xff070708), Colour(0xff1a1b1d));
    g.setColour(Colour(0xff101113));
    g.drawEllipse(circle(c, ringOuter - 0.5f), 1.0f);
}

void dualOuterPointer(Graphics& g)
{
    const auto c = dualCentre;
    juce::Path tab;
    // A white index line on the ring with a small raised tab behind it.
    tab.addRoundedRectangle(c.x - 3.0f, c.y - ringOuter + 0.5f, 6.0f, ringOuter - ringInner - 1.0f, 1.5f);
    g.setColour(Colour(0xff3c3f44));
    g.fillPath(tab);
    // The line runs from radius 24 to 34.5, on the ring only.
    pointerLine(g, c, ringInner + 2.0f, ringOuter - 1.5f, 2.4f, Colour(0xfff4f2ea), Colour(0x80000000));
}

void dualOuterBright(Graphics& g)
{
    // The annulus from 22.5 to 36 lights only the ring; the inner cap has its own highlight layer.
    highlight(g, dualCentre, ringOuter, ringInner + 0.5f, 0.5f);
}

void dualOuterNotFocus(Graphics& g)
{
    // This cover has no pointer; the outer pointer is a separate layer.
    smoked(g, dualCentre, ringOuter + 0.5f, ringInner, 0.0f, 0.0f);
}

void dualInner(Graphics& g)
{
    const auto c = dualCentre;
    softDisc(g, c, innerCap - 1.0f, innerCap + 3.5f, Colour(0xa0000000));
    fillRadial(g, c, innerCap, Colour(0xffe3ddcf), Colour(0xff8e897d));
    g.setColour(Colour(0xff5a564e));
    g.drawEllipse(circle(c, innerCap - 0.5f), 1.0f);
    g.setColour(Colour(0x40000000));
    g.drawEllipse(circle(c, innerCap - 4.0f), 0.8f);
    // A dark pointer with no edge, set against the light cap.
    pointerLine(g, c, 4.0f, innerCap - 1.5f, 2.4f, Colour(0xff161616), Colour(0x00000000));
}

void dualInnerBright(Graphics& g)
{
    highlight(g, dualCentre, innerCap, 0.0f, 0.55f);
}

void dualInnerNotFocus(Graphics& g)
{
    smoked(g, dualCentre, innerCap + 0.5f, 0.0f, 4.0f, innerCap - 1.5f);
}

// -- Traditional blue knob: 84 x 84; the disc stays put, the fluted knob turns ----------

const juce::Point<float> tradCentre { 42.0f, 42.0f };
constexpr float tradKnob = 25.0f;

// Builds a closed outline with the given number of lobes. Through the cosine term, the radius
// swings between radius - depth in the valleys and radius at the peaks, with a peak at angle 0, in
// line with the pointer. For 12 lobes, depth 2.6 and radius 25 it runs from 22.4 to 25.
juce::Path flutedOutline(juce::Point<float> c, float radius, int lobes, float depth)
{
    juce::Path path;
    constexpr int steps = 240;
    // i runs up to steps inclusive, so the last point lands back on the first before closeSubPath.
    for (int i = 0; i <= steps; ++i)
    {
        const float a = twoPi * float(i) / float(steps);
        const float r = radius - depth * 0.5f + depth * 0.5f * std::cos(float(lobes) * a);
        const auto p = polar(c, r, a);
        if (i == 0)
            path.startNewSubPath(p);
        else
            path.lineTo(p);
    }
    path.closeSubPath();
    return path;
}

void tradDisc(Graphics& g)
{
    const auto c = tradCentre;
    // Brushed aluminium collar with a printed 0-10 scale.
    fillRadial(g, c, 38.0f, Colour(0xff1a1c1f), Colour(0xff0c0d0e));
    // A linear light-to-dark gradient from the upper left to the lower right.
    juce::ColourGradient metal(Colour(0xffc9ccd0), c.x - 20.0f, c.y - 28.0f, Colour(0xff6d7176), c.x + 22.0f,
                               c.y + 30.0f, false);
    g.setGradientFill(metal);
    g.fillEllipse(circle(c, 30.5f));
    // 24 faint concentric rings from radius 8 to 29.85, with alternating alpha, imitate brushing.
    for (int i = 0; i < 24; ++i)
    {
        g.setColour(Colour::fromFloatRGBA(1, 1, 1, (i % 2) ? 0.10f : 0.05f));
        g.drawEllipse(circle(c, 8.0f + float(i) * 0.95f), 0.5f);
    }
    // 210 to 510 degrees is a 300-degree sweep; 11 ticks put one every 30 degrees for the marks 0
    // to 10.
    const float start = juce::degreesToRadians(210.0f), end = juce::degreesToRadians(510.0f);
    drawScaleTicks(g, c, 32.5f, 37.0f, start, end, 11, ink::silk, 1.0f);
    g.setColour(Colour(0xff30343a));
    g.drawEllipse(circle(c, 30.5f), 0.8f);
}

void tradLightShade(Graphics& g)
{
    // Light catching the collar's upper-left edge.
    const auto c = tradCentre;
    juce::Graphics::ScopedSaveState save(g);
    juce::Path ring;
    ring.addEllipse(circle(c, 30.5f));
    g.reduceClipRegion(ring);
    // A linear fade from the upper-left edge to the centre. Beyond the centre the transparent end
    // colour fills the rest.
    juce::ColourGradient sheen(Colour(0x70ffffff), c.x - 22.0f, c.y - 22.0f, Colour(0x00ffffff), c.x, c.y, false);
    g.setGradientFill(sheen);
    g.fillEllipse(circle(c, 30.5f));
}

void tradKnobBody(Graphics& g)
{
    const auto c = tradCentre;
    const auto outline = flutedOutline(c, tradKnob, 12, 2.6f);
    juce::ColourGradient body(Colour(0xff3f74c6), c.x, c.y, Colour(0xff14306e), c.x + tradKnob, c.y, true);
    g.setGradientFill(body);
    g.fillPath(outline);
    g.setColour(Colour(0xff0c1c40));
    g.strokePath(outline, juce::PathStrokeType(1.0f));
    // Domed top.
    fillRadial(g, c, 17.5f, Colour(0xff5c8fe0), Colour(0xff21499a));
    g.setColour(Colour(0x60081830));
    g.drawEllipse(circle(c, 17.5f), 1.0f);
    pointerLine(g, c, 5.0f, tradKnob - 1.0f, 2.6f, Colour(0xfff7f5ee), Colour(0x80000000));
}

void tradExtraShadow(Graphics& g)
{
    // Cast by the fluted knob; the widget turns it about (48, 47), six right and five down.
    const juce::Point<float> c { 48.0f, 47.0f };
    // Seven layers at alpha 0.11, from radius 29.8 down to 25. They overlap most near the knob
    // outline, so the shadow darkens towards it.
    for (int i = 6; i >= 0; --i)
    {
        const auto outline = flutedOutline(c, tradKnob + float(i) * 0.8f, 12, 2.6f);
        g.setColour(Colour::fromFloatRGBA(0, 0, 0, 0.11f));
        g.fillPath(outline);
    }
}

// -- Large grey knob of the automation row: 84 x 84 -------------------------------------

void zemlarkKnob(Graphics& g)
{
    // This uses the same 84-pixel sheet as the concentric knob, so its centre (42, 42) serves
    // here.
    const auto c = dualCentre;
    softDisc(g, c, 33.0f, 40.5f, Colour(0xa0000000));
    fillRadial(g, c, 36.0f, Colour(0xff4a4b4e), Colour(0xff202123));
    knurl(g, c, 31.0f, 36.0f, 48, Colour(0xff0e0e0f), Colour(0x30ffffff));
    fillRadial(g, c, 28.5f, Colour(0xff151516), Colour(0xff2a2a2c));
    juce::ColourGradient dish(Colour(0xff9d9c98), c.x, c.y, Colour(0xffcfcdc7), c.x + 27.0f, c.y, true);
    g.setGradientFill(dish);
    g.fillEllipse(circle(c, 27.0f));
    g.setColour(Colour(0xff6e6d69));
    g.drawEllipse(circle(c, 26.6f), 0.8f);
    // A black line on the dish from radius 6 to 26, then a white line on the knurl from 28 to
    // 35.5.
    pointerLine(g, c, 6.0f, 26.0f, 3.2f, Colour(0xff121212), Colour(0x00000000));
    pointerLine(g, c, 28.0f, 35.5f, 2.4f, Colour(0xfff4f2ea), Colour(0x80000000));
}

void zemlarkKnobBright(Graphics& g)
{
    highlight(g, dualCentre, 36.0f, 0.0f, 0.5f);
}

// A cap colour's name and ARGB value; the name becomes part of the sheet's file name.
struct CapColour
{
    const char* name;
    juce::uint32 argb;
};

const CapColour ternCaps[] = {
    { "black", 0xff2a2a2c },      { "dark_blue", 0xff1f3f9a }, { "medium_blue", 0xff2f74d0 },
    { "light_blue", 0xff7fb8ea }, { "green", 0xff2e9a4e },     { "grey", 0xff9c9c98 },
    { "red", 0xffc8282a },
};
} // namespace

// Builds one face per cap colour, followed by the shared highlight and cover layers and the other
// knob families. With seven caps there are 22 sheets.
std::vector<Sheet> knobSheets()
{
    std::vector<Sheet> sheets;
    for (const auto& cap : ternCaps)
    {
        const Colour colour(cap.argb);
        // The lambda captures the colour by value, so each face keeps its own colour after the
        // loop; for example "green" gives "TernKnob_green.png".
        sheets.push_back({ juce::String("TernKnob_") + cap.name + ".png", 56, 56,
                           [colour](Graphics& g) { ternFace(g, colour); } });
    }
    sheets.push_back({ "TernKnob_bright_shadow.png", 56, 56, ternBrightShadow });
    sheets.push_back({ "TernKnob_not_focus.png", 56, 56, ternNotFocus });

    sheets.push_back({ "Dual_concenrtric_outer.png", 84, 84, dualOuter });
    sheets.push_back({ "Dual_concenrtric_outer_bright_shadow.png", 84, 84, dualOuterBright });
    sheets.push_back({ "Dual_concenrtric_outer_not_focus.png", 84, 84, dualOuterNotFocus });
    sheets.push_back({ "Dual_concenrtric_outer_pointer.png", 84, 84, dualOuterPointer });
    sheets.push_back({ "Dual_concenrtric_inner.png", 84, 84, dualInner });
    sheets.push_back({ "Dual_concenrtric_inner_bright_shadow.png", 84, 84, dualInnerBright });
    sheets.push_back({ "Dual_concenrtric_inner_not_focus.png", 84, 84, dualInnerNotFocus });

    sheets.push_back({ "Blue_Trad_Disc.png", 84, 84, tradDisc });
    sheets.push_back({ "Blue_Trad_Light_Shade.png", 84, 84, tradLightShade });
    sheets.push_back({ "Blue_Trad_Knob.png", 84, 84, tradKnobBody });
    sheets.push_back({ "Blue_Trad_extra_shadow.png", 84, 84, tradExtraShadow });

    sheets.push_back({ "ZemlarkKnob.png", 84, 84, zemlarkKnob });
    sheets.push_back({ "ZemlarkKnobBrightShadow.png", 84, 84, zemlarkKnobBright });
    return sheets;
}
} // namespace artwork
