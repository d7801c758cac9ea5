// Lit push-button bodies and the legends printed on their caps.
// Bodies: the unlit cap is grey for every colour; a lit cap glows in its colour.
// Legends are separate transparent images drawn over either body.
#include "Artwork.h"

namespace artwork
{
namespace
{
// The 34 × 34 cap leaves a 7.5 px margin on every side of the 49 × 49 sheet, so bodies and legends
// drawn from this rectangle line up when stacked.
const Rectangle<float> capArea { 7.5f, 7.5f, 34.0f, 34.0f };
constexpr float capCorner = 4.0f;

// Pressed, the shadow is lighter and sits closer (0.5, 0.8 instead of 1.0, 1.8), so the cap
// appears to sink. The collar extends 2 px around the cap, with a faint light rim just outside it.
void bezel(Graphics& g, bool down)
{
    // Drop shadow, then the black collar the cap sits in.
    const auto collar = capArea.expanded(2.0f);
    g.setColour(Colour(down ? 0x50000000 : 0x78000000));
    g.fillRoundedRectangle(collar.translated(down ? 0.5f : 1.0f, down ? 0.8f : 1.8f).expanded(0.8f), capCorner + 2.0f);
    g.setColour(Colour(0xff0d0d0e));
    g.fillRoundedRectangle(collar, capCorner + 1.5f);
    g.setColour(Colour(0x28ffffff));
    g.drawRoundedRectangle(collar.expanded(0.4f), capCorner + 1.8f, 0.6f);
}

void capBody(Graphics& g, Colour top, Colour bottom, bool down)
{
    // A pressed cap loses 0.8 px on each side and drops 0.6 px, shrinking inside the collar rather
    // than covering it.
    const auto cap = down ? capArea.reduced(0.8f).translated(0.0f, 0.6f) : capArea;
    juce::ColourGradient body(top, cap.getX(), cap.getY(), bottom, cap.getX(), cap.getBottom(), false);
    g.setGradientFill(body);
    g.fillRoundedRectangle(cap, capCorner);
    if (down)
    {
        // Pressed: the collar's shadow falls on the top edge of the cap.
        juce::ColourGradient inner(Colour(0x70000000), cap.getX(), cap.getY(), Colour(0x00000000), cap.getX(),
                                   cap.getY() + 7.0f, false);
        g.setGradientFill(inner);
        g.fillRoundedRectangle(cap, capCorner);
    }
    else
    {
        g.setColour(Colour(0x50ffffff));
        // The highlight is inset by the corner radius, so it stays on the flat top edge and does
        // not cross the rounded corners.
        g.drawLine(cap.getX() + capCorner, cap.getY() + 0.8f, cap.getRight() - capCorner, cap.getY() + 0.8f, 1.0f);
    }
    // The dark outline is drawn last on both variants, over the shading or highlight.
    g.setColour(Colour(0x60000000));
    g.drawRoundedRectangle(cap, capCorner, 0.8f);
}

void unlitButton(Graphics& g, bool down)
{
    bezel(g, down);
    // Both gradient stops are darkened by the same factor when pressed, keeping the grey cap's
    // contrast while making it dimmer.
    const float shade = down ? 0.86f : 1.0f;
    capBody(g, Colour(0xffa9a8a2).withMultipliedBrightness(shade), Colour(0xff77766f).withMultipliedBrightness(shade),
            down);
    // Frosted lens: faint diffuse texture so the cap reads as an unlit lamp.
    g.setColour(Colour(0x18ffffff));
    g.fillRoundedRectangle(capArea.reduced(5.0f), 2.0f);
}

void litButton(Graphics& g, Colour lamp, bool down)
{
    // Light spilling onto the panel around the collar.
    const auto c = capArea.getCentre();
    // The halo's radius of 24.5 px is half the sheet width, so it fades to transparent at the
    // sheet edge; it is painted before the bezel so the collar and cap cover its centre.
    juce::ColourGradient halo(lamp.withAlpha(0.55f), c.x, c.y, lamp.withAlpha(0.0f), c.x + 24.5f, c.y, true);
    g.setGradientFill(halo);
    g.fillRoundedRectangle(Rectangle<float>(0, 0, 49, 49).reduced(0.5f), 12.0f);
    bezel(g, down);
    const float shade = down ? 0.9f : 1.0f;
    capBody(g, lamp.brighter(0.35f).withMultipliedBrightness(shade), lamp.darker(0.25f).withMultipliedBrightness(shade),
            down);
    // Hot centre of the lamp behind the lens.
    juce::ColourGradient hot(Colour::fromFloatRGBA(1, 1, 0.92f, 0.55f), c.x, c.y - 2.0f, lamp.withAlpha(0.0f),
                             c.x + 15.0f, c.y, true);
    g.setGradientFill(hot);
    g.fillRoundedRectangle(capArea.reduced(2.0f), capCorner);
}

struct Lamp
{
    const char* name;
    juce::uint32 argb;
};

// Each lamp produces an up and a down sheet named after it.
const Lamp lamps[] = {
    { "red", 0xffff3426 },
    { "green", 0xff3fe860 },
    { "blue", 0xff3c8cff },
    { "yellow", 0xffffd52a },
};

// Small filter-shape icons used on the EQ buttons.
enum class Icon
{
    none,
    highPass,
    bell
};

// Icon::none leaves the path empty, so nothing is stroked. The high-pass curve rises from the
// bottom left to the top and then runs flat; the bell is two mirrored cubic halves peaking at the
// centre.
void drawIcon(Graphics& g, Icon icon, Rectangle<float> area)
{
    juce::Path curve;
    const float x0 = area.getX(), x1 = area.getRight(), yb = area.getBottom(), yt = area.getY();
    if (icon == Icon::highPass)
    {
        curve.startNewSubPath(x0 + 2.0f, yb);
        curve.quadraticTo(x0 + area.getWidth() * 0.38f, yt, x0 + area.getWidth() * 0.6f, yt);
        curve.lineTo(x1, yt);
    }
    else if (icon == Icon::bell)
    {
        const float mid = area.getCentreX();
        curve.startNewSubPath(x0, yb);
        curve.cubicTo(mid - 5.0f, yb, mid - 4.0f, yt, mid, yt);
        curve.cubicTo(mid + 4.0f, yt, mid + 5.0f, yb, x1, yb);
    }
    g.setColour(ink::legendDark);
    g.strokePath(curve, juce::PathStrokeType(1.7f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

struct Legend
{
    const char* file;
    const char* text;
    Icon icon;
};

// A '\n' in the text selects the two-line layout in drawButtonLegend.
const Legend legends[] = {
    { "Button_aut", "AUTO", Icon::none },
    { "Button_auto_makeup", "AUTO\nGAIN", Icon::none },
    { "Button_aux_1", "AUX\n1", Icon::none },
    { "Button_aux_2", "AUX\n2", Icon::none },
    { "Button_aux_3", "AUX\n3", Icon::none },
    { "Button_aux_4", "AUX\n4", Icon::none },
    { "Button_aux_5", "AUX\n5", Icon::none },
    { "Button_aux_6", "AUX\n6", Icon::none },
    { "Button_aux_5_6", "AUX\n5-6", Icon::none },
    { "Button_aux1_2", "AUX\n1-2", Icon::none },
    { "Button_aux5_6", "AUX\n5-6", Icon::none },
    { "Button_bypass", "BYPASS", Icon::none },
    { "Button_cut", "CUT", Icon::none },
    { "Button_dyn_in", "DYN\nIN", Icon::none },
    { "Button_EQ", "S/C\nEQ", Icon::none },
    { "Button_EQ_in", "EQ\nIN", Icon::none },
    { "Button_exp", "EXP", Icon::none },
    { "Button_fast_attack", "FAST\nATK", Icon::none },
    { "Button_global", "GLOB\nLINK", Icon::none },
    { "Button_hi_Q", "HI Q", Icon::none },
    { "Button_HP_filter", "HPF", Icon::highPass },
    { "Button_HP_shelf", "LF", Icon::bell },
    { "Button_IMR", "IMR", Icon::none },
    { "Button_Ins", "INS", Icon::none },
    { "Button_Ins_1", "INS\n1", Icon::none },
    { "Button_Ins_2", "INS\n2", Icon::none },
    { "Button_Key", "KEY", Icon::none },
    { "Button_Local", "LINK", Icon::none },
    { "Button_LP_shelf", "HF", Icon::bell },
    { "Button_on", "ON", Icon::none },
    { "Button_Swap", "FDR\nSWAP", Icon::none },
};

// With an icon, the icon fills a 9 px band at the top and the text a 12 px band 15 px lower.
// Without one, two lines use 10.5 px; a single line uses 12.5 px, or 10 px when it has more than
// four characters, so "BYPASS" gets 10 and "AUTO" 12.5.
void drawButtonLegend(Graphics& g, const Legend& legend)
{
    const juce::String text(legend.text);
    const auto area = capArea.reduced(2.5f, 3.0f);
    if (legend.icon != Icon::none)
    {
        drawIcon(g, legend.icon, { area.getX() + 5.0f, area.getY() + 4.0f, area.getWidth() - 10.0f, 9.0f });
        drawLegend(g, text, { area.getX(), area.getY() + 15.0f, area.getWidth(), 12.0f }, 11.5f, ink::legendDark);
        return;
    }
    const bool twoLines = text.containsChar('\n');
    if (twoLines)
        drawLegendLines(g, text, area, 10.5f, 0.5f, ink::legendDark);
    else
        drawLegend(g, text, area, text.length() > 4 ? 10.0f : 12.5f, ink::legendDark);
}
} // namespace

std::vector<Sheet> buttonSheets()
{
    // Order: two grey bodies, then eight lit bodies (four lamps, each up and down), then one
    // transparent sheet per legend.
    std::vector<Sheet> sheets;
    sheets.push_back({ "Button_grey_up.png", 49, 49, [](Graphics& g) { unlitButton(g, false); } });
    sheets.push_back({ "Button_grey_down.png", 49, 49, [](Graphics& g) { unlitButton(g, true); } });
    for (const auto& lamp : lamps)
    {
        const Colour colour(lamp.argb);
        for (const bool down : { false, true })
            sheets.push_back({ juce::String("Button_") + lamp.name + (down ? "_down.png" : "_up.png"), 49, 49,
                               [colour, down](Graphics& g) { litButton(g, colour, down); } });
    }
    for (const auto& legend : legends)
        sheets.push_back({ juce::String(legend.file) + ".png", 49, 49,
                           [&legend](Graphics& g) { drawButtonLegend(g, legend); } });
    return sheets;
}
} // namespace artwork
