// Panel backgrounds (blue and black looks) and the transparent silk-screen
// overlays of the channel strip rows. Coordinates follow the screens' fixed
// widget positions so legends and scales sit around the controls.
#include "Artwork.h"

#include "TextValues.h"
#include "ZemDefs.h"

#include <iterator>

namespace artwork
{
namespace
{
using Look = bool; // true = black look
// Factor that converts degrees to radians.
constexpr float deg = juce::MathConstants<float>::pi / 180.0f;
// 210 to 510 degrees is a 300-degree knob travel, symmetric about 360 degrees, which is angle 0,
// the pointer's resting direction.
const float arcStart = 210.0f * deg;
const float arcEnd = 510.0f * deg;

// Short scale figure from a control's display text: "1.47K Hz" -> "1.47k", "-18.0 dB" -> "-18",
// "0.100 S" -> ".1", "inf" or "Cut" -> infinity.
juce::String scaleFigure(const std::string& displayText)
{
    auto text = juce::String(displayText).trim();
    if (text == "inf" || text == "Cut")
        return juce::String::fromUTF8("\xe2\x88\x9e");
    // Checked before the unit is cut off below.
    const bool kilo = text.containsIgnoreCase("K Hz") || text.containsIgnoreCase("KHz");
    // Keeps the text before the first space and before any K: "1.47K Hz" gives "1.47".
    text = text.upToFirstOccurrenceOf(" ", false, false).upToFirstOccurrenceOf("K", false, false);
    // Zeros are trimmed only when there is a decimal point, so "100" keeps its zeros, while
    // "-18.0" becomes "-18." and then "-18".
    if (text.containsChar('.'))
        text = text.trimCharactersAtEnd("0").trimCharactersAtEnd(".");
    // Drops the leading zero: "0.1" gives ".1", and "-0.5" gives "-.5".
    if (text.startsWith("0."))
        text = text.substring(1);
    if (text.startsWith("-0."))
        text = "-" + text.substring(2);
    return kilo ? text + "k" : text;
}

// Fader travel (0…1) of a dB mark of the fader law.
float faderPosition(int dB)
{
    // A linear search for an exact match. A dB value with no mark asserts in debug builds and
    // gives 0.
    for (const auto& mark : TextValues::faderPos)
        if (mark.value == dB)
            return mark.position;
    jassertfalse;
    return 0.0f;
}

juce::String figureAt(ZemControls control, double value)
{
    // Gives the control's display text at a normalised value, shortened for printing; endFigures
    // asks for 0.0 and 1.0.
    return scaleFigure(TextValues::getKnobString(control, value));
}

// Choice text of a stepped frequency selector as printed round its ring, in Hz or kHz.
juce::String choiceFigure(std::string_view choice, bool kiloScale)
{
    const juce::String text(std::string(choice).c_str());
    if (text == "Off")
        return "OFF";
    // The number before the first space or K.
    const auto number = text.upToFirstOccurrenceOf(" ", false, false).upToFirstOccurrenceOf("K", false, false);
    const bool kilo = text.containsIgnoreCase("KHz");
    // A choice already in kHz, or any choice on a Hz ring, prints its number unchanged.
    if (kilo || !kiloScale)
        return number;
    // A Hz choice on a kHz ring is divided by 1000 and printed from after its first '0': 800 Hz
    // gives 0.8, printed as ".8".
    return juce::String(number.getFloatValue() / 1000.0f).fromFirstOccurrenceOf("0", false, false);
}

Image panelTexture(int w, int h, Look black, int seed)
{
    // An opaque RGB image. The seed differs per look and per panel, so the textures differ.
    Image texture(Image::RGB, w, h, false);
    if (black)
        fillBrushed(texture, ink::blackLook, seed, 3.0f);
    else
        fillPainted(texture, ink::blueLook, seed);
    return texture;
}

// Light lines on the top and left and dark lines on the bottom and right, set half a pixel in so
// each 1-pixel line covers exactly one pixel row or column.
void bevelEdges(Graphics& g, int w, int h)
{
    g.setColour(Colour(0x40ffffff));
    g.drawLine(0.5f, 0.5f, float(w) - 0.5f, 0.5f, 1.0f);
    g.drawLine(0.5f, 0.5f, 0.5f, float(h) - 0.5f, 1.0f);
    g.setColour(Colour(0x90000000));
    g.drawLine(0.5f, float(h) - 0.5f, float(w) - 0.5f, float(h) - 0.5f, 1.0f);
    g.drawLine(float(w) - 0.5f, 0.5f, float(w) - 0.5f, float(h) - 0.5f, 1.0f);
}

// The control's values at both ends of a 56-pixel knob's arc.
void endFigures(Graphics& g, juce::Point<float> c, ZemControls control, float rise)
{
    // Points 31 px from the centre, just outside the ticks that end at 29.5, at the start and end
    // of the arc.
    const auto low = polar(c, 31.0f, arcStart);
    const auto high = polar(c, 31.0f, arcEnd);
    // The low figure's box ends at its point and is right-justified, while the high figure's box
    // starts at its point and is left-justified, so both read outward from the arc. rise lifts
    // them.
    drawLegend(g, figureAt(control, 0.0), { low.x - 22.0f, low.y - rise, 22.0f, 8.0f }, 7.5f, ink::silkDim,
               juce::Justification::centredRight);
    drawLegend(g, figureAt(control, 1.0), { high.x, high.y - rise, 22.0f, 8.0f }, 7.5f, ink::silkDim,
               juce::Justification::centredLeft);
}

// Scale ring around a 56-pixel knob placed at (x, y), with the control's end values.
void ternScale(Graphics& g, int x, int y, ZemControls control)
{
    const juce::Point<float> c { float(x) + 28.0f, float(y) + 28.0f };
    // 11 ticks over 300 degrees puts them 30 degrees apart.
    drawScaleTicks(g, c, 26.0f, 29.5f, arcStart, arcEnd, 11, ink::silkDim, 0.9f);
    endFigures(g, c, control, 3.0f);
}

// Scale of a compressor or gate knob: one tick per point of its seven-point law.
void dynamicsScale(Graphics& g, int x, int y, ZemControls control)
{
    const juce::Point<float> c { float(x) + 28.0f, float(y) + 28.0f };
    g.setColour(ink::silkDim);
    for (const float p : TextValues::fixedPoints)
    {
        // A point p of 0.5 lands at 360 degrees, the top of the arc.
        const float angle = arcStart + p * (arcEnd - arcStart);
        g.drawLine({ polar(c, 26.0f, angle), polar(c, 29.5f, angle) }, 1.0f);
    }
    endFigures(g, c, control, 4.0f);
}

void title(Graphics& g, const juce::String& text, Rectangle<float> area, float height = 10.5f,
           juce::Justification just = juce::Justification::centred)
{
    drawLegend(g, text, area, height, ink::silk, just);
}

void caption(Graphics& g, const juce::String& text, Rectangle<float> area,
             juce::Justification just = juce::Justification::centred)
{
    drawLegend(g, text, area, 8.5f, ink::silkDim, just);
}

// A thin printed bracket over a group of controls, with its name in the middle.
void groupBracket(Graphics& g, const juce::String& text, float x0, float x1, float y)
{
    const auto font = legendFont(8.5f);
    // The gap in the line is the text width plus 4 px on each side.
    const float textWidth = font.getStringWidthFloat(text) + 8.0f;
    const float mid = (x0 + x1) / 2.0f;
    g.setColour(ink::silkDim);
    // Each end of the bracket turns 3 px downward.
    g.drawLine(x0, y + 3.0f, x0, y, 0.8f);
    g.drawLine(x0, y, mid - textWidth / 2.0f, y, 0.8f);
    g.drawLine(mid + textWidth / 2.0f, y, x1, y, 0.8f);
    g.drawLine(x1, y, x1, y + 3.0f, 0.8f);
    drawLegend(g, text, { mid - textWidth / 2.0f, y - 5.0f, textWidth, 10.0f }, 8.5f, ink::silk);
}

void bandStripe(Graphics& g, Rectangle<float> area, Colour colour)
{
    g.setColour(colour);
    g.fillRoundedRectangle(area, 1.0f);
    g.setColour(Colour(0x40000000));
    g.drawRoundedRectangle(area, 1.0f, 0.6f);
}

// -- Channel strip rows (674 x 121 overlays) ----------------------------------------------

void silkTern(Graphics& g)
{
    struct Band
    {
        const char* name;
        int freqX, levelX; // knob positions; levelX < 0: no level knob
        ZemControls freq, level;
        juce::uint32 colour;
    };
    // Band colours repeat cap colours from the knob sheets. HPF has no level knob; its level field
    // just repeats freq and is never read because levelX < 0.
    const Band bands[] = {
        { "HPF", 28, -1, HPFFreqTn, HPFFreqTn, 0xff1f3f9a },   { "LF", 140, 194, LoFreqTn, LoLevelTn, 0xff2a2a2c },
        { "LMF", 276, 330, M1FreqTn, M1LevelTn, 0xff1f3f9a }, { "HMF", 412, 466, M2FreqTn, M2LevelTn, 0xff2f74d0 },
        { "HF", 550, 604, HiFreqTn, HiLevelTn, 0xff7fb8ea },
    };
    for (const auto& band : bands)
    {
        // Frequency knobs sit on the upper row at y 9, and level knobs lower at y 57.
        ternScale(g, band.freqX, 9, band.freq);
        if (band.levelX >= 0)
            ternScale(g, band.levelX, 57, band.level);
        // The band title and colour stripe sit just right of the 56-pixel frequency knob.
        const float tx = float(band.freqX) + 58.0f;
        title(g, band.name, { tx, 38.0f, 28.0f, 12.0f }, 11.0f, juce::Justification::centredLeft);
        bandStripe(g, { tx, 51.0f, 18.0f, 2.5f }, Colour(band.colour));
        caption(g, "FREQ", { float(band.freqX) - 2.0f, 1.0f, 24.0f, 9.0f }, juce::Justification::centredLeft);
        if (band.levelX >= 0)
            drawLegend(g, "GAIN", { float(band.levelX) + 14.0f, 113.0f, 28.0f, 8.0f }, 7.5f, ink::silkDim);
    }
    g.setColour(Colour(0x50e8e4d8));
    // Lines that separate the five bands.
    for (const float x : { 129.0f, 265.0f, 401.0f, 538.0f })
        g.drawLine(x, 6.0f, x, 115.0f, 0.8f);
    title(g, "TERN EQ", { 6.0f, 108.0f, 60.0f, 11.0f }, 9.5f, juce::Justification::centredLeft);
}

void silkKest(Graphics& g)
{
    // The frequency rings are stepped: one printed position per choice, 30 degrees apart.
    struct Section
    {
        const char* name;
        int x;
        const char* unit;
        std::vector<std::string_view> choices;
    };
    const Section sections[] = {
        { "LOW", 132, "Hz", { std::begin(zemDefs::EQKest_LFStrings), std::end(zemDefs::EQKest_LFStrings) } },
        { "MID", 295, "kHz", { std::begin(zemDefs::EQKest_MFStrings), std::end(zemDefs::EQKest_MFStrings) } },
        { "HIGH", 459, "kHz", { std::begin(zemDefs::EQKest_HFStrings), std::end(zemDefs::EQKest_HFStrings) } },
    };
    for (const auto& s : sections)
    {
        // The centre of an 84-pixel ring whose left edge is at x.
        const juce::Point<float> c { float(s.x) + 42.0f, 61.0f };
        const int positions = int(s.choices.size());
        // Each choice adds 30 degrees; six choices would end at 210 + 150 = 360 degrees.
        const float end = arcStart + float(positions - 1) * 30.0f * deg;
        drawScaleTicks(g, c, 38.5f, 42.0f, arcStart, end, positions, ink::silk, 1.0f);
        for (int i = 0; i < positions; ++i)
        {
            // Uses the same spacing as the ticks. The division needs at least two choices.
            const float angle = arcStart + (end - arcStart) * float(i) / float(positions - 1);
            // Labels sit at radius 50, outside the ticks, which end at 42.
            const auto p = polar(c, 50.0f, angle);
            // kiloScale comes from the section's unit, so the LOW ring prints plain Hz values.
            caption(g, choiceFigure(s.choices[size_t(i)], juce::String(s.unit) == "kHz"), { p.x - 12.0f, p.y - 4.5f, 24.0f, 9.0f });
        }
        title(g, s.name, { c.x - 30.0f, 104.0f, 60.0f, 12.0f }, 11.0f);
        caption(g, s.unit, { c.x + 22.0f, 105.0f, 24.0f, 10.0f }, juce::Justification::centredLeft);
    }
    g.setColour(Colour(0x50e8e4d8));
    for (const float x : { 122.0f, 622.0f })
        g.drawLine(x, 6.0f, x, 115.0f, 0.8f);
    title(g, "KEST", { 8.0f, 40.0f, 106.0f, 22.0f }, 22.0f);
    caption(g, "EQUALISER", { 8.0f, 62.0f, 106.0f, 10.0f });
}

void silkDynamics(Graphics& g)
{
    struct Knob
    {
        int x;
        const char* label;
        ZemControls control;
    };
    // Compressor knobs on the left and gate knobs on the right, all placed at y 44.
    const Knob knobs[] = { { 41, "RATIO", CompRatio },   { 114, "THRESHOLD", CompThres }, { 188, "RELEASE", CompRel },
                           { 432, "RANGE", GateRange }, { 505, "THRESHOLD", GateThres }, { 579, "RELEASE", GateRel } };
    for (const auto& k : knobs)
    {
        dynamicsScale(g, k.x, 44, k.control);
        caption(g, k.label, { float(k.x) - 4.0f, 104.0f, 64.0f, 10.0f });
    }
    title(g, "COMPRESSOR", { 52.0f, 12.0f, 138.0f, 12.0f });
    title(g, "GATE / EXPANDER", { 418.0f, 12.0f, 90.0f, 12.0f }, 10.0f);
    caption(g, "LINK", { 330.0f, 44.0f, 42.0f, 10.0f });
    caption(g, "SIDE CHAIN", { 372.0f, 44.0f, 50.0f, 10.0f });
    g.setColour(Colour(0x50e8e4d8));
    for (const float x : { 323.0f, 424.0f })
        g.drawLine(x, 6.0f, x, 115.0f, 0.8f);
    // Meter slots at the strip's left and right edges, labelled GR and GATE below.
    drawMeterSlots(g, 8, 40, 60, 6);
    drawMeterSlots(g, 653, 40, 60, 6);
    caption(g, "GR", { 2.0f, 104.0f, 27.0f, 10.0f });
    caption(g, "GATE", { 646.0f, 104.0f, 28.0f, 10.0f });
}

void silkChannel(Graphics& g)
{
    // Channel number window.
    drawWindow(g, { 38.0f, 24.0f, 52.0f, 45.0f }, 3.0f);
    title(g, "CHANNEL", { 30.0f, 8.0f, 68.0f, 11.0f }, 9.5f);
    groupBracket(g, "INSERTS", 117.0f, 192.0f, 11.0f);
    groupBracket(g, "IN", 222.0f, 297.0f, 11.0f);
    groupBracket(g, "AUX SENDS", 327.0f, 442.0f, 11.0f);
    caption(g, "AUTOMATION", { 462.0f, 5.0f, 75.0f, 10.0f });
    // Scale of the fader-level knob: the fader's dB marks where the knob law draws them.
    const juce::Point<float> c { 523.0f + 42.0f, 21.0f + 42.0f };
    for (const auto& mark : TextValues::faderPos)
    {
        // Each mark's fader position is converted to a knob value before it becomes an angle. The
        // ticks therefore fall where the knob sets that level, not at even spacing.
        const float angle = arcStart + TextValues::toSFKnobValue(ChFader, mark.position) * (arcEnd - arcStart);
        // The major marks are 0 dB, the cut stop and +10.
        const bool major = mark.value == 0 || mark.value == TextValues::cutStop || mark.value == 10;
        g.setColour(major ? ink::silk : ink::silkDim);
        g.drawLine({ polar(c, 39.5f, angle), polar(c, major ? 44.5f : 43.0f, angle) }, major ? 1.3f : 0.9f);
    }
    const auto off = polar(c, 46.0f, arcStart);
    const auto full = polar(c, 46.0f, arcEnd);
    // The "0" label goes at the angle of the 0 dB fader position, slightly further out at radius
    // 48.5.
    const auto unity = polar(c, 48.5f, arcStart + TextValues::toSFKnobValue(ChFader, faderPosition(0)) * (arcEnd - arcStart));
    drawLegend(g, juce::String::fromUTF8("\xe2\x88\x9e"), { off.x - 12.0f, off.y - 2.0f, 10.0f, 10.0f }, 10.0f,
               ink::silk);
    drawLegend(g, "+10", { full.x + 1.0f, full.y - 2.0f, 16.0f, 10.0f }, 8.5f, ink::silk);
    drawLegend(g, "0", { unity.x - 2.0f, unity.y - 5.0f, 10.0f, 10.0f }, 8.5f, ink::silk);
    title(g, "LEVEL", { 535.0f, 5.0f, 60.0f, 11.0f }, 9.5f);
}

void silkFader(Graphics& g)
{
    drawWindow(g, { 31.0f, 38.0f, 53.0f, 23.0f }, 2.5f);
    title(g, "FADER", { 6.0f, 12.0f, 60.0f, 12.0f }, 10.5f);
    // The scale runs from y 93 to 323, and the slot extends 6 px beyond each end.
    constexpr float slotX = 58.0f, top = 93.0f, bottom = 323.0f;
    drawFaderSlot(g, slotX, top - 6.0f, bottom + 6.0f);
    drawFaderScale(g, slotX, top, bottom, true, 8.5f);
    caption(g, "dB", { 14.0f, 72.0f, 24.0f, 9.0f });
}

// -- Full backgrounds ---------------------------------------------------------------------

void channelPanel(Graphics& g, Look black)
{
    // The texture is drawn first; seams, bevel, screws and sign go over it.
    g.drawImageAt(panelTexture(788, 363, black, black ? 11 : 7), 0, 0);
    // Module seams: three rows on the left, the fader strip on the right.
    drawSeamH(g, 120.5f, 0.0f, 675.0f);
    drawSeamH(g, 240.5f, 0.0f, 675.0f);
    drawSeamV(g, 675.5f, 0.0f, 363.0f);
    bevelEdges(g, 788, 363);
    for (const auto& p : { juce::Point<float> { 682.0f, 352.0f }, { 781.0f, 352.0f }, { 682.0f, 8.0f } })
        drawScrew(g, p, 3.6f, 0.7f);
    drawMakerSign(g, { 614.0f, 338.0f, 52.0f, 14.0f });
}

void masterPanel(Graphics& g, Look black)
{
    g.drawImageAt(panelTexture(564, 653, black, black ? 13 : 5), 0, 0);
    bevelEdges(g, 564, 653);
    drawSeamH(g, 158.5f, 0.0f, 564.0f);
    for (const auto& p : { juce::Point<float> { 7.0f, 7.0f }, { 557.0f, 7.0f }, { 7.0f, 646.0f }, { 557.0f, 646.0f } })
        drawScrew(g, p, 3.6f, 0.4f);

    // Upper panel: four reverb returns and the aux masters.
    const int knobX[] = { 16, 153, 290, 427 };
    for (int i = 0; i < 4; ++i)
    {
        // Titles start 86 px right of each knob column, beside the 84-pixel knob.
        const float x = float(knobX[i]) + 86.0f;
        title(g, "REV " + juce::String(i + 1), { x, 14.0f, 46.0f, 12.0f }, 11.0f, juce::Justification::centredLeft);
        caption(g, "RETURN", { x, 27.0f, 46.0f, 10.0f }, juce::Justification::centredLeft);
    }
    groupBracket(g, "AUX MASTERS", 18.0f, 348.0f, 150.0f);
    groupBracket(g, "MAIN", 445.0f, 538.0f, 150.0f);

    // Lower panel: eight master faders and the LR master.
    constexpr float panelTop = 158.0f;
    // The slots run from y 384 to 614.
    constexpr float slotTop = panelTop + 192.0f + 34.0f, slotBottom = panelTop + 192.0f + 264.0f;
    for (int j = 0; j < 9; ++j)
    {
        // Columns are 59 px apart, so the eight faders start at x 0 to 413; the LR column sits 16
        // px further along, at 488.
        const float xo = j < 8 ? float(59 * j) : float(59 * 8 + 16);
        const float slotX = xo + 36.0f;
        drawWindow(g, { xo + 7.0f, panelTop + 174.0f, 51.0f, 21.0f }, 2.5f);
        drawFaderSlot(g, slotX, slotTop - 6.0f, slotBottom + 6.0f);
        drawFaderScale(g, slotX, slotTop, slotBottom, true, 7.5f);
        title(g, j < 8 ? juce::String(j + 1) : juce::String("LR"), { xo + 22.0f, slotBottom + 12.0f, 28.0f, 12.0f },
              11.0f);
    }
    g.setColour(Colour(0x50e8e4d8));
    // A separator between the eight master columns and the LR column.
    g.drawLine(483.0f, 252.0f, 483.0f, 640.0f, 0.8f);
    caption(g, "MASTER SECTION", { 180.0f, 640.0f, 120.0f, 10.0f });
    drawMakerSign(g, { 494.0f, 636.0f, 52.0f, 14.0f });
}
} // namespace

// Blue (false) and black (true) versions of each background; the sheet sizes match the texture
// sizes the painters use.
std::vector<Sheet> panelSheets()
{
    return {
        { "Full_Blank_Panel.png", 788, 363, [](Graphics& g) { channelPanel(g, false); } },
        { "Full_Blank_Panel_Black.png", 788, 363, [](Graphics& g) { channelPanel(g, true); } },
        { "Full_Master_Panel_Blue.png", 564, 653, [](Graphics& g) { masterPanel(g, false); } },
        { "Full_Master_Panel_Black.png", 564, 653, [](Graphics& g) { masterPanel(g, true); } },
    };
}

// Four row overlays of 674 x 121 and the 113 x 363 fader overlay, the same sizes as the panel's
// rows and fader column.
std::vector<Sheet> silkSheets()
{
    return {
        { "Silk_Channel.png", 674, 121, silkChannel }, { "Silk_Dynamics.png", 674, 121, silkDynamics },
        { "Silk_Ternq.png", 674, 121, silkTern },      { "Silk_Kest.png", 674, 121, silkKest },
        { "Silk_Fader.png", 113, 363, silkFader },
    };
}
} // namespace artwork
