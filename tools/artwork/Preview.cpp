/*
 * Renders mock-up images of a channel strip and a master section by stacking named artwork images
 * at fixed pixel positions, then adds 2x enlarged crops of parts of them. buildPreviews wraps the
 * caller's name-to-image map in Images, which every drawing helper uses to fetch artwork by base
 * name. It draws two channel variants and two master variants, and returns each result paired with
 * an output file name. knob and button layer several images per widget. The channel preview draws
 * each row by moving the Graphics origin inside a saved state, so every row uses row-local
 * coordinates.
 */
#include "Preview.h"

#include <cmath>

namespace artwork
{
namespace
{
using juce::Graphics;
using juce::Image;

// Looks up artwork by base name, adding ".png" to match the map's keys. A missing name yields a
// null Image, so absent artwork just leaves a gap in the preview. It holds a reference, so the map
// must outlive it.
struct Images
{
    const std::map<juce::String, Image>& all;
    Image operator()(const juce::String& name) const
    {
        auto it = all.find(name + ".png");
        return it == all.end() ? Image() : it->second;
    }
};

// Same layering as the knob widget: face, highlight, pointer at a proportion of a 300-degree arc.
void knob(Graphics& g, const Images& img, int x, int y, const juce::String& face, const juce::String& shadow,
          const juce::String& pointer, float pos, float arcEndDeg = 510.0f, bool dimmed = false,
          const juce::String& notFocus = {})
{
    const float start = juce::degreesToRadians(210.0f), end = juce::degreesToRadians(arcEndDeg);
    // pos runs from 0 at 210 degrees to 1 at arcEndDeg. With the default 510 that is the full
    // 300-degree sweep, but the Kest outer knobs pass shorter ends: pos 0.25 with end 330 gives
    // 210 + 0.25 × 120 = 240 degrees.
    const float angle = start + pos * (end - start);
    const Image body = img(face);
    // The transform rotates about the face image's centre and then moves it to (x, y). It is
    // reused for the pointer and the not-focus overlay, so those images must share the face's size
    // to stay aligned.
    const auto r = juce::AffineTransform::rotation(angle, float(body.getWidth()) / 2.0f, float(body.getHeight()) / 2.0f)
                       .translated(float(x), float(y));
    g.drawImageTransformed(body, r);
    // The highlight is drawn unrotated, so its lighting stays fixed while the knob turns. A dimmed
    // knob drops it, and the not-focus overlay is drawn last instead.
    if (!dimmed && shadow.isNotEmpty())
        g.drawImageAt(img(shadow), x, y);
    if (pointer.isNotEmpty())
        g.drawImageTransformed(img(pointer), r);
    if (dimmed && notFocus.isNotEmpty())
        g.drawImageTransformed(img(notFocus), r);
}

void button(Graphics& g, const Images& img, int x, int y, const juce::String& colour, const juce::String& legend,
            bool lit)
{
    // An unlit button always shows the grey cap, whatever colour is passed. The legend image is
    // then drawn over the cap at the same corner.
    g.drawImageAt(img(lit ? "Button_" + colour + "_up" : juce::String("Button_grey_up")), x, y);
    g.drawImageAt(img(legend), x, y);
}

Image channelPreview(const Images& img, bool black, bool kest)
{
    // Starts as a cleared transparent canvas. The panel, the three rows and the fader strip are
    // painted in order, so later images cover earlier ones.
    Image out(Image::ARGB, 788, 363, true);
    Graphics g(out);
    g.drawImageAt(img(black ? "Full_Blank_Panel_Black" : "Full_Blank_Panel"), 0, 0);

    // EQ row.
    if (kest)
    {
        g.drawImageAt(img("Silk_Kest"), 0, 0);
        const int xs[] = { 132, 295, 459 };
        const float ends[] = { 330.0f, 390.0f, 300.0f };
        // The third knob pair is dimmed, so it shows the not-focus overlays instead of highlights.
        // The outer pointers sit at 0.25, 0.5 and 0.75 of their own arcs, while the inner rings
        // stay at the middle of the default arc.
        for (int i = 0; i < 3; ++i)
        {
            knob(g, img, xs[i], 19, "Dual_concenrtric_outer", "Dual_concenrtric_outer_bright_shadow",
                 "Dual_concenrtric_outer_pointer", 0.25f * float(i + 1), ends[i], i == 2,
                 "Dual_concenrtric_outer_not_focus");
            knob(g, img, xs[i], 19, "Dual_concenrtric_inner", "Dual_concenrtric_inner_bright_shadow", {}, 0.5f,
                 510.0f, i == 2, "Dual_concenrtric_inner_not_focus");
        }
        button(g, img, 381, 35, "yellow", "Button_hi_Q", true);
        button(g, img, 626, -3, "red", "Button_bypass", false);
    }
    else
    {
        g.drawImageAt(img("Silk_Ternq"), 0, 0);
        const struct { int x, y; const char* colour; float pos; } knobs[] = {
            { 28, 9, "dark_blue", 0.1f }, { 140, 9, "black", 0.3f },       { 194, 57, "black", 0.5f },
            { 276, 9, "dark_blue", 0.6f }, { 330, 57, "dark_blue", 0.7f }, { 412, 9, "medium_blue", 0.4f },
            { 466, 57, "medium_blue", 0.5f }, { 550, 9, "light_blue", 0.9f }, { 604, 57, "light_blue", 0.2f },
        };
        for (const auto& k : knobs)
            knob(g, img, k.x, k.y, juce::String("TernKnob_") + k.colour, "TernKnob_bright_shadow", {}, k.pos);
        button(g, img, 32, 64, "yellow", "Button_HP_filter", true);
        button(g, img, 145, 64, "yellow", "Button_HP_shelf", false);
        button(g, img, 554, 64, "yellow", "Button_LP_shelf", true);
        button(g, img, 626, -3, "red", "Button_bypass", false);
    }

    // Dynamics row.
    {
        // The saved state restores the origin when the block ends. Because of that, the next row's
        // setOrigin is measured from the panel's top-left again rather than adding to this one.
        Graphics::ScopedSaveState s(g);
        g.setOrigin(0, 120);
        g.drawImageAt(img("Silk_Dynamics"), 0, 0);
        const struct { int x; const char* colour; float pos; } knobs[] = {
            { 41, "green", 0.3f }, { 114, "grey", 0.6f }, { 188, "black", 0.4f },
            { 432, "green", 0.8f }, { 505, "grey", 0.1f }, { 579, "black", 0.5f },
        };
        for (const auto& k : knobs)
            knob(g, img, k.x, 44, juce::String("TernKnob_") + k.colour, "TernKnob_bright_shadow", {}, k.pos);
        const struct { int x, y; const char* colour; const char* legend; bool lit; } buttons[] = {
            { 1, -3, "red", "Button_bypass", true },          { 191, -3, "yellow", "Button_fast_attack", false },
            { 326, -3, "yellow", "Button_Local", true },      { 373, -3, "yellow", "Button_Key", false },
            { 508, -3, "red", "Button_exp", false },          { 581, -3, "yellow", "Button_fast_attack", true },
            { 626, -3, "red", "Button_bypass", false },       { 327, 56, "yellow", "Button_global", false },
            { 373, 56, "yellow", "Button_EQ", true },
        };
        for (const auto& b : buttons)
            button(g, img, b.x, b.y, b.colour, b.legend, b.lit);
        const char* left[] = { "LED_green", "LED_green", "LED_yellow", "LED_yellow", "LED_yellow", "LED_red" };
        // Each step lifts the LED by 9 pixels, so i = 0 to 3 gives y 85, 76, 67, 58, stacking the
        // meter upwards from its lowest lamp.
        for (int i = 0; i < 4; ++i)
            g.drawImageAt(img(left[i]), 8, 40 + 60 - 15 - 9 * i);
        for (int i = 0; i < 2; ++i)
            g.drawImageAt(img("LED_green"), 653, 40 + 60 - 15 - 9 * i);
    }

    // Automation row.
    {
        Graphics::ScopedSaveState s(g);
        g.setOrigin(0, 240);
        g.drawImageAt(img("Silk_Channel"), 0, 0);
        knob(g, img, 523, 21, "ZemlarkKnob", "ZemlarkKnobBrightShadow", {}, 0.75f);
        const struct { int x, y; const char* colour; const char* legend; bool lit; } buttons[] = {
            { 110, 15, "red", "Button_Ins_1", true },   { 150, 15, "red", "Button_Ins_2", false },
            { 215, 15, "yellow", "Button_EQ_in", true }, { 255, 15, "yellow", "Button_dyn_in", true },
            { 320, 15, "green", "Button_aux_1", true },  { 360, 15, "green", "Button_aux_2", false },
            { 400, 15, "green", "Button_aux_3", false }, { 360, 55, "green", "Button_aux_4", true },
            { 400, 55, "green", "Button_aux_5_6", false }, { 610, 15, "red", "Button_cut", false },
            { 475, 15, "red", "Button_aut", true },      { 475, 55, "red", "Button_Swap", false },
        };
        for (const auto& b : buttons)
            button(g, img, b.x, b.y, b.colour, b.legend, b.lit);
        const Image digits = img(black ? "7SegmentRed" : "7SegmentGreen");
        for (int d = 0; d < 2; ++d)
            g.drawImage(digits, 41 + 24 * d, 27, 22, 39, (d == 0 ? 1 : 2) * 24, 0, 24, 39);
    }

    // Fader strip.
    {
        Graphics::ScopedSaveState s(g);
        g.setOrigin(675, 0);
        g.drawImageAt(img("Silk_Fader"), 0, 0);
        button(g, img, 67, -4, "red", "Button_cut", false);
        // Fader travel is 230 pixels, with the top at 59. Position 0.75 gives 59 + int(0.25 × 230)
        // = 59 + 57 = 116, and higher positions draw nearer the top.
        g.drawImageAt(img("Fader_knob"), 16 + 18, 59 + int((1.0 - 0.75) * 230));
        const Image font = img("Big_Font");
        const juce::String name = "Vox2";
        for (int i = 0; i < 4; ++i)
        {
            const int c = name[i];
            // Big_Font is a 16-column grid of 96×128 cells indexed by character code. Each glyph
            // is taken 1 pixel in from its cell edges and scaled to 14×18; for 'V' (86) that is
            // column 6, row 5, source (577, 641).
            g.drawImage(font, 33 + 3 + 11 * i, 40 + 1, 14, 18, (c % 16) * 96 + 1, (c / 16) * 128 + 1, 95, 127);
        }
    }
    return out;
}

Image masterPreview(const Images& img, bool black)
{
    Image out(Image::ARGB, 564, 653, true);
    Graphics g(out);
    g.drawImageAt(img(black ? "Full_Master_Panel_Black" : "Full_Master_Panel_Blue"), 0, 0);
    const int knobX[] = { 16, 153, 290, 427 };
    for (int i = 0; i < 4; ++i)
    {
        const float pos = 0.2f + 0.2f * float(i);
        // Uses the same 210-degree start and 300-degree sweep as knob, but is done inline because
        // the disc and shade stay fixed. Only the shadow and the cap rotate, each about its own
        // fixed pivot. i = 0 gives pos 0.2 and 270 degrees.
        const float angle = juce::degreesToRadians(210.0f) + pos * juce::degreesToRadians(300.0f);
        g.drawImageAt(img("Blue_Trad_Disc"), knobX[i], 9);
        g.drawImageTransformed(img("Blue_Trad_extra_shadow"),
                               juce::AffineTransform::rotation(angle, 48.0f, 47.0f).translated(float(knobX[i]), 9.0f));
        g.drawImageAt(img("Blue_Trad_Light_Shade"), knobX[i], 9);
        g.drawImageTransformed(img("Blue_Trad_Knob"),
                               juce::AffineTransform::rotation(angle, 42.0f, 42.0f).translated(float(knobX[i]), 9.0f));
    }
    const int onX[] = { 95, 232, 371, 507 };
    for (int i = 0; i < 4; ++i)
        button(g, img, onX[i], 52, "yellow", "Button_on", i % 2 == 0);
    const int auxX[] = { 10, 69, 129, 187, 246, 305 };
    // Draws Button_aux_1 to Button_aux_6, with only the second one lit.
    for (int i = 0; i < 6; ++i)
        button(g, img, auxX[i], 101, "green", "Button_aux_" + juce::String(i + 1), i == 1);
    button(g, img, 437, 101, "red", "Button_Ins", false);
    button(g, img, 496, 101, "red", "Button_IMR", true);

    // This origin is never restored. Every later draw in the function, including the button rows
    // after the fader loop, is therefore placed relative to y 158.
    g.setOrigin(0, 158);
    const Image font = img("Big_Font");
    for (int j = 0; j < 9; ++j)
    {
        // Eight faders sit 59 pixels apart, and the ninth gets an extra 16-pixel gap, putting it
        // at x 488.
        const int xo = j < 8 ? 59 * j : 59 * 8 + 16;
        const double pos = 0.2 + 0.1 * j;
        // Uses the same 230-pixel travel as the channel fader, but measured from 192. j = 8 gives
        // pos 1.0, which puts the knob at the top, y 192.
        g.drawImageAt(img("Fader_knob"), xo + 8 + 4, 192 + int((1.0 - pos) * 230));
        // Every name is exactly four characters ("8T 1" to "8T 8", then "M-LR"), matching the
        // four-glyph loop below.
        const juce::String name = j < 8 ? "8T " + juce::String(j + 1) : juce::String("M-LR");
        for (int i = 0; i < 4; ++i)
        {
            const int c = name[i];
            g.drawImage(font, xo + 8 + 3 + 11 * i, 175 + 1, 14, 18, (c % 16) * 96 + 1, (c / 16) * 128 + 1, 95, 127);
        }
    }
    // Draws one column of four buttons per track fader, with each row lighting a different single
    // track. The ninth fader's cut button is drawn after the loop, at x 499.
    for (int k = 0; k < 8; ++k)
    {
        const int x = k * 59 + 11;
        button(g, img, x, 129, "red", "Button_cut", k == 2);
        button(g, img, x, 84, "red", "Button_Ins", k == 4);
        button(g, img, x, 41, "green", "Button_aux1_2", k == 1);
        button(g, img, x, -2, "green", "Button_aux5_6", k == 6);
    }
    button(g, img, 499, 129, "red", "Button_cut", true);
    return out;
}

// A region blown up with square pixels, to judge small details.
Image zoom(const Image& source, juce::Rectangle<int> area, int factor)
{
    Image out(Image::ARGB, area.getWidth() * factor, area.getHeight() * factor, true);
    Graphics g(out);
    // Low-quality resampling keeps each source pixel a hard-edged square instead of blurring it.
    // For example, factor 2 turns a 564×330 area into 1128×660 made of 2×2 blocks.
    g.setImageResamplingQuality(Graphics::lowResamplingQuality);
    g.drawImage(source, 0, 0, out.getWidth(), out.getHeight(), area.getX(), area.getY(), area.getWidth(),
                area.getHeight());
    return out;
}
} // namespace

std::vector<std::pair<juce::String, Image>> buildPreviews(const std::map<juce::String, Image>& images)
{
    // Every helper reads artwork through this wrapper, which refers to images without copying the
    // map.
    const Images img { images };
    // The blue channel, the black Kest channel and the blue master are kept in locals because the
    // zoom crops are cut from them. The black master is needed only once, so it is built inline.
    const auto blue = channelPreview(img, false, false);
    const auto black = channelPreview(img, true, true);
    const auto master = masterPreview(img, false);
    // Crop rectangles are x, y, width, height. The two channel crops split the 788-pixel width at
    // 340, and the Kest crop takes the top 121-pixel row across its first 674 pixels.
    return {
        { "preview_channel_blue.png", blue },
        { "preview_channel_black_kest.png", black },
        { "preview_master_blue.png", master },
        { "zoom_master_top.png", zoom(master, { 0, 0, 564, 330 }, 2) },
        { "preview_master_black.png", masterPreview(img, true) },
        { "zoom_channel_left.png", zoom(blue, { 0, 0, 340, 363 }, 2) },
        { "zoom_channel_right.png", zoom(blue, { 340, 0, 448, 363 }, 2) },
        { "zoom_kest.png", zoom(black, { 0, 0, 674, 121 }, 2) },
    };
}
} // namespace artwork
