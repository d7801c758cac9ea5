// Renders every widget in its main states with the real artwork into one
// contact sheet (<build>/widgets-contact-sheet/widgets_contact_sheet.png) for a
// person to look at, and checks what can be checked by machine on the way:
// sizes, and that states that must look different do.
#include "WidgetTestSupport.h"
#include "ZCWidgets.h"
#include "ZemDefs.h"
#include "ZemDefsDisplay.h"
#include "popupYesNo.h"

#include <gtest/gtest.h>

using namespace widgetTest;

namespace
{
// Lays snapshots out in captioned rows on a panel-coloured sheet.
class ContactSheet
{
public:
    // The Graphics member g is built on image, so image must stay declared before g; a member is
    // initialised in the order it is declared, not the order of this list. The sheet is cleared to
    // transparent first, then filled with the panel blue.
    ContactSheet(int width, int height) : image(juce::Image::ARGB, width, height, true), g(image)
    {
        g.fillAll(zemDefs::colZemlarkBlue);
    }

    // Starts a new row below the last one: y moves past the previous row's height plus 8. The
    // first call takes y from -4 to 4. With height 56, rowHeight becomes 70, so the next row
    // starts at 4 + 70 + 8 = 82. x returns to the left margin.
    void row(const juce::String& title, int height)
    {
        y += rowHeight + 8;
        x = margin;
        rowHeight = height + 14;
        g.setColour(juce::Colour(0xffe8e4d8));
        g.setFont(13.0f);
        g.drawText(title, margin, y, image.getWidth() - 2 * margin, 14, juce::Justification::left);
    }

    // Snapshots sit 16 pixels under the row's y, below its title, with the caption one pixel under
    // the snapshot. The caption gets at least 40 pixels of width so narrow widgets still show it.
    void add(const juce::Image& snapshot, const juce::String& caption, int gap = 10)
    {
        const int top = y + 16;
        g.drawImageAt(snapshot, x, top);
        g.setColour(juce::Colour(0xffa8a49a));
        g.setFont(10.0f);
        g.drawText(caption, x, top + snapshot.getHeight() + 1, juce::jmax(snapshot.getWidth(), 40), 11,
                   juce::Justification::left);
        // There is no wrapping. A row's widths and gaps must fit the 1320-pixel sheet, and
        // anything past its edge is clipped away.
        x += snapshot.getWidth() + gap;
    }

    void addComponent(juce::Component& component, const juce::String& caption, int gap = 10)
    {
        add(render(component), caption, gap);
    }

    void skip(int pixels) { x += pixels; }

    juce::Image image;

private:
    juce::Graphics g;
    static constexpr int margin = 10;
    int x = margin, y = -4, rowHeight = 0;
};

struct KnobLayers
{
    // The five artwork layers of one row of zemDefs::knobImagesData, kept as images so a copy can
    // have one layer blanked out.
    juce::Image face, shadow, notInFocus, pointer, extraShadow;
};

KnobLayers layersOf(int row)
{
    // row indexes the knob table directly and must lie inside it.
    const auto& data = zemDefs::knobImagesData[size_t(row)];
    return { zemDefs::getImage(data.face), zemDefs::getImage(data.shadow), zemDefs::getImage(data.notInFocus),
             zemDefs::getImage(data.pointer), zemDefs::getImage(data.extraShadow) };
}

// Builds a knob on a continuous 0-to-1 range, sized to its face, and sets the value without
// notifying listeners. It then draws the knob into its cached image, which is what getCachedImage
// hands back to the checks.
std::unique_ptr<KnobTern> makeKnob(KnobLayers& l, int param, double value, bool dimmed)
{
    auto knob = std::make_unique<KnobTern>(0, param, "knob", l.face, l.shadow, l.notInFocus, l.pointer, l.extraShadow);
    knob->setRange(0.0, 1.0, 0.0);
    knob->setSize(l.face.getWidth(), l.face.getHeight());
    knob->setValue(value, juce::dontSendNotification);
    knob->setDimmed(dimmed);
    knob->drawKnobToImage();
    return knob;
}

// The lit images come from colourRow of the button table, and the unlit ones always come from row
// 0. For colour row 0 the lit and unlit images are therefore the same artwork. paintButton is
// called directly, never highlighted, with down as the pressed state.
juce::Image buttonSnapshot(int colourRow, const char* legendName, bool lit, bool down)
{
    juce::Image legend = zemDefs::getImage(legendName);
    juce::Image litUp = zemDefs::getImage(zemDefs::buttonImagesData[size_t(colourRow)].up);
    juce::Image litDown = zemDefs::getImage(zemDefs::buttonImagesData[size_t(colourRow)].down);
    juce::Image unlitUp = zemDefs::getImage(zemDefs::buttonImagesData[0].up);
    juce::Image unlitDown = zemDefs::getImage(zemDefs::buttonImagesData[0].down);
    ButtonLit button(0, ChCut, "button", legend, litUp, unlitUp, litDown, unlitDown);
    button.setSize(49, 49);
    button.setToggleState(lit, juce::dontSendNotification);
    juce::Image image = blankImage(49, 49);
    juce::Graphics g(image);
    button.paintButton(g, false, down);
    return image;
}

// A widget drawn over a patch of the blue panel, as the screens show it.
juce::Image onPanel(const juce::Image& widget, int panelX, int panelY)
{
    // getClippedImage shares pixels with the panel artwork, so createCopy is needed before
    // drawing. Without it, the widget would be drawn into the shared panel image and show up under
    // later widgets.
    juce::Image out = zemDefs::getImage("Full_Blank_Panel_png")
                          .getClippedImage({ panelX, panelY, widget.getWidth(), widget.getHeight() })
                          .createCopy();
    juce::Graphics g(out);
    g.drawImageAt(widget, 0, 0);
    return out;
}
} // namespace

TEST(ContactSheet, RendersEveryWidgetStateAndLitAndUnlitButtonsDiffer)
{
    // The sheet is 1320 pixels square, and every row below is laid out to fit that width.
    ContactSheet sheet(1320, 1320);

    // Knobs: every row of the knob table at 0, 0.5 and 1, then dimmed.
    const struct
    {
        // row indexes the knob table, param is the control handed to KnobTern, and name is the
        // caption under a knob's first state.
        int row, param;
        const char* name;
    } knobRows[] = {
        { 0, LoLevelTn, "black" },       { 1, HPFFreqTn, "dark blue" }, { 2, M2FreqTn, "medium blue" },
        { 3, HiFreqTn, "light blue" },   { 4, CompRatio, "green" },     { 5, CompThres, "grey" },
        { 6, CompCompMakeUp, "red" },
    };
    // The Tern and dynamics rows dim without a not-in-focus face (they leave that layer out);
    // the last state shows the knob with its not-in-focus face as well.
    for (int half = 0; half < 2; ++half)
    {
        // The seven knobs are split over two rows, 0-3 and 4-6. Only the first row carries the
        // title, and both rows are 56 high.
        sheet.row(half == 0 ? "Tern knobs (rows 0-6): value 0, 0.5, 1, dimmed as the Tern/dynamics rows, dimmed with the not-in-focus face"
                            : "",
                  56);
        for (int i = half * 4; i < juce::jmin(7, half * 4 + 4); ++i)
        {
            const auto& k = knobRows[i];
            auto layers = layersOf(k.row);
            auto rowLayers = layers;
            // A null not-in-focus layer gives the dimmed look of rows that have no such face.
            rowLayers.notInFocus = {};
            // The five states are 0, 0.5 and 1, then 0.5 dimmed without the not-in-focus face,
            // then 0.5 dimmed with it.
            std::unique_ptr<KnobTern> states[5] = { makeKnob(layers, k.param, 0.0, false),
                                                    makeKnob(layers, k.param, 0.5, false),
                                                    makeKnob(layers, k.param, 1.0, false),
                                                    makeKnob(rowLayers, k.param, 0.5, true),
                                                    makeKnob(layers, k.param, 0.5, true) };
            for (int s = 0; s < 5; ++s)
            {
                // Every state must draw to a 56 by 56 image at the origin, the size the sheet's
                // row height and the panel patch assume.
                EXPECT_EQ(states[s]->getCachedImage().getBounds(), juce::Rectangle<int>(56, 56));
                // A gap of 0 puts a knob's five states edge to edge. The caption goes only under
                // the first.
                sheet.add(onPanel(states[s]->getCachedImage(), 140, 9), s == 0 ? juce::String(k.name) : juce::String(),
                          0);
            }
            // Dimming must change a visible area at the same value: more than 200 pixels without
            // the not-in-focus face, and more than 300 with it.
            EXPECT_GT(differingPixels(states[1]->getCachedImage(), states[3]->getCachedImage()), 200) << k.name;
            EXPECT_GT(differingPixels(states[1]->getCachedImage(), states[4]->getCachedImage()), 300) << k.name;
            sheet.skip(14);
        }
    }

    sheet.row("Three times: black knob lit, dimmed as the Tern rows, dimmed with not-in-focus face; lit and unlit button", 168);
    {
        auto layers = layersOf(0);
        auto rowLayers = layers;
        rowLayers.notInFocus = {};
        // Each 56-pixel knob is scaled to 168, and each 49-pixel button to 147, three times the
        // size. Low-quality resampling keeps the pixels blocky for close inspection.
        for (const auto& knob : { makeKnob(layers, LoLevelTn, 0.6, false), makeKnob(rowLayers, LoLevelTn, 0.6, true),
                                  makeKnob(layers, LoLevelTn, 0.6, true) })
            sheet.add(onPanel(knob->getCachedImage(), 194, 57).rescaled(168, 168, juce::Graphics::lowResamplingQuality),
                      {}, 4);
        for (const bool lit : { false, true })
            sheet.add(onPanel(buttonSnapshot(4, "Button_fast_attack_png", lit, false), 300, 250)
                          .rescaled(147, 147, juce::Graphics::lowResamplingQuality),
                      {}, 4);
    }

    sheet.row("Kest concentric (rows 7+8), traditional blue (row 9), large grey (row 10): 0, 0.5, 1, dimmed", 84);
    {
        auto outer = layersOf(7), inner = layersOf(8);
        for (const auto& [value, dimmed] : { std::pair { 0.0, false }, { 0.5, false }, { 1.0, false }, { 0.5, true } })
        {
            // The ring is drawn from row 7 and the cap from row 8 at the opposite value, so the
            // two visibly turn apart. The cap is drawn over a copy so the ring's cached image
            // stays untouched.
            auto ring = makeKnob(outer, M1FreqKest, value, dimmed);
            auto cap = makeKnob(inner, M1LevelKest, 1.0 - value, dimmed);
            juce::Image both = ring->getCachedImage().createCopy();
            juce::Graphics(both).drawImageAt(cap->getCachedImage(), 0, 0);
            sheet.add(onPanel(both, 290, 15), dimmed ? "dimmed" : juce::String(value), 2);
        }
        sheet.skip(10);
        auto trad = layersOf(9);
        for (const double value : { 0.0, 0.5, 1.0 })
            sheet.add(onPanel(makeKnob(trad, MasterRev1, value, false)->getCachedImage(), 300, 20), juce::String(value), 2);
        sheet.skip(10);
        auto large = layersOf(10);
        for (const double value : { 0.0, 0.5, 1.0 })
        {
            auto knob = makeKnob(large, MnFader, value, false);
            // The large knob must draw 84 by 84, the height given to this row.
            EXPECT_EQ(knob->getCachedImage().getBounds(), juce::Rectangle<int>(84, 84));
            sheet.add(onPanel(knob->getCachedImage(), 520, 260), juce::String(value), 2);
        }
    }

    // Buttons: every colour unlit/lit, up/down; lit must differ clearly from unlit.
    sheet.row("Buttons: unlit up, lit up, unlit down, lit down for grey, red, green, blue, yellow", 49);
    // These names are indexed like rows 0-4 of the button table and are used as captions and
    // failure messages.
    const char* colours[] = { "grey", "red", "green", "blue", "yellow" };
    for (int colour = 0; colour < 5; ++colour)
    {
        const auto unlitUp = buttonSnapshot(colour, "Button_cut_png", false, false);
        const auto litUp = buttonSnapshot(colour, "Button_cut_png", true, false);
        const auto unlitDown = buttonSnapshot(colour, "Button_cut_png", false, true);
        const auto litDown = buttonSnapshot(colour, "Button_cut_png", true, true);
        // Grey is skipped because both its lit and unlit images come from row 0, so they cannot
        // differ.
        if (colour > 0)
        {
            EXPECT_GT(differingPixels(unlitUp, litUp), 1000) << colours[colour];
            EXPECT_GT(differingPixels(unlitDown, litDown), 1000) << colours[colour];
        }
        // Pressing must show for every colour, including grey, by more than 100 changed pixels.
        EXPECT_GT(differingPixels(litUp, litDown), 100) << colours[colour];
        // Each colour's four states touch, and a 14-pixel gap separates one colour from the next.
        sheet.add(onPanel(unlitUp, 300, 250), colours[colour], 0);
        sheet.add(onPanel(litUp, 300, 250), {}, 0);
        sheet.add(onPanel(unlitDown, 300, 250), {}, 0);
        sheet.add(onPanel(litDown, 300, 250), {}, 14);
    }

    const char* legends[] = { "Button_aut_png",       "Button_auto_makeup_png", "Button_aux_1_png",
                              "Button_aux_2_png",     "Button_aux_3_png",       "Button_aux_4_png",
                              "Button_aux_5_png",     "Button_aux_6_png",       "Button_aux_5_6_png",
                              "Button_aux1_2_png",    "Button_aux5_6_png",      "Button_bypass_png",
                              "Button_cut_png",       "Button_dyn_in_png",      "Button_EQ_png",
                              "Button_EQ_in_png",     "Button_exp_png",         "Button_fast_attack_png",
                              "Button_global_png",    "Button_hi_Q_png",        "Button_HP_filter_png",
                              "Button_HP_shelf_png",  "Button_IMR_png",         "Button_Ins_png",
                              "Button_Ins_1_png",     "Button_Ins_2_png",       "Button_Key_png",
                              "Button_Local_png",     "Button_LP_shelf_png",    "Button_on_png",
                              "Button_Swap_png" };
    // The 31 legends go into two rows, 16 and then 15, capped by jmin at index 31.
    for (int half = 0; half < 2; ++half)
    {
        sheet.row(half == 0 ? "Legends, lit (colours in turn) and unlit" : "", 49);
        for (int i = half * 16; i < juce::jmin(31, half * 16 + 16); ++i)
        {
            // Even legends are drawn lit and odd ones unlit. The colour rows cycle through 1 to 4,
            // leaving out row 0, which gives no lit look.
            const bool lit = i % 2 == 0;
            const auto snapshot = buttonSnapshot(1 + i % 4, legends[i], lit, false);
            EXPECT_EQ(snapshot.getBounds(), juce::Rectangle<int>(49, 49));
            // The caption drops the prefix and suffix, so "Button_aux_1_png" reads "aux_1". A gap
            // of 17 leaves room for captions wider than the button.
            sheet.add(onPanel(snapshot, 300, 250), juce::String(legends[i]).fromFirstOccurrenceOf("Button_", false, false).upToLastOccurrenceOf("_png", false, false), 17);
        }
    }

    // Meters 0-6 as the dynamics row has them.
    sheet.row("Dynamics meter positions 0-6 (and 200: clamped)", 60);
    // There are six LED images, bottom to top: two green, three yellow and one red.
    std::vector<juce::Image> leds;
    for (const char* led : { "LED_green_png", "LED_green_png", "LED_yellow_png", "LED_yellow_png", "LED_yellow_png",
                             "LED_red_png" })
        leds.push_back(zemDefs::getImage(led));
    for (const int pos : { 0, 1, 2, 3, 4, 5, 6, 200 })
    {
        ledMeter meter(nullptr, leds);
        meter.setSize(15, 60);
        meter.setPos(pos, true);
        const auto lit = render(meter);
        // The meter's strip of the dynamics artwork is laid on a panel patch, and the rendered
        // meter is drawn over it. The meter is then shown as it sits on the screen rather than on
        // transparency.
        juce::Image panel = zemDefs::getImage("Silk_Dynamics_png").getClippedImage({ 8, 40, 15, 60 }).createCopy();
        juce::Image background = onPanel(panel, 8, 160);
        juce::Graphics(background).drawImageAt(lit, 0, 0);
        sheet.add(background, juce::String(pos), 16);
    }

    // Channel digits 0-10 and blank in both styles.
    sheet.row("Channel digits 0-10, 11 and 12 (blank): green (console attached) and red", 41);
    // There are 13 cells per colour: digits 0 to 10 plus 11 and 12. The 24-pixel gap after 12
    // separates the green set from the red one.
    for (const bool green : { true, false })
    {
        for (int digit = 0; digit <= 12; ++digit)
        {
            ChannelNumber number;
            number.setSize(24, 41);
            number.setDigit(green, digit);
            sheet.addComponent(number, juce::String(digit), digit == 12 ? 24 : 2);
        }
    }

    // Name displays and faders.
    sheet.row("Name displays (over the fader strip's window) and faders at 0, 0.5, 1", 298);
    // The last name holds a non-ASCII character, so the sheet shows its question-mark cell.
    for (const char* text : { "Ch 1", "Vox2", "8T 3", "M-LR", "AB", "\xc3\xa9?z" })
    {
        LumetraDisplay display("name", juce::String::fromUTF8(text));
        display.setSize(49, 19);
        const auto shown = render(display);
        juce::Image window = onPanel(zemDefs::getImage("Silk_Fader_png").getClippedImage({ 33, 40, 49, 19 }), 708, 40);
        juce::Graphics(window).drawImageAt(shown, 0, 0);
        sheet.add(window, juce::String::fromUTF8(text));
    }
    {
        // Only the cap layer is given. The fader's other two layers are empty images.
        juce::Image cap = zemDefs::getImage("Fader_knob_png"), none;
        juce::Image strip = onPanel(zemDefs::getImage("Silk_Fader_png"), 675, 0);
        for (const double value : { 0.0, 0.5, 1.0 })
        {
            Fader fader(0, ChFader, "fader", cap, none, none);
            fader.setSliderStyle(juce::Slider::LinearVertical);
            fader.setRange(0.0, 1.0, 0.0);
            fader.setBounds(16, 59, 84, 298);
            fader.setValue(value, juce::dontSendNotification);
            fader.drawKnobToImage();
            EXPECT_EQ(fader.getCachedImage().getBounds(), juce::Rectangle<int>(84, 298));
            // The strip is reused for all three values, so each fader is drawn over a copy of its
            // clip, never into the strip itself.
            juce::Image shown = strip.getClippedImage({ 16, 59, 84, 298 }).createCopy();
            juce::Graphics(shown).drawImageAt(fader.getCachedImage(), 0, 0);
            sheet.add(shown, juce::String(value));
        }
    }
    {
        popupYesNo popup;
        popup.setMessage(false, "Load Zemlark Store: Evening Mix?", {});
        const auto shown = render(popup);
        // The popup renders at a fixed 500 by 150.
        EXPECT_EQ(shown.getBounds(), juce::Rectangle<int>(500, 150));
        sheet.add(shown, "confirmation popup");
    }

    const juce::File folder(ZC_CONTACT_SHEET_DIR);
    // createDirectory also succeeds when the folder is already there, so reruns pass.
    ASSERT_TRUE(folder.createDirectory());
    const auto file = folder.getChildFile("widgets_contact_sheet.png");
    // FileOutputStream writes after the existing contents of a file. Without this delete, a rerun
    // would append a second PNG to the old one.
    file.deleteFile();
    {
        // The stream is scoped so it is flushed and closed before the file size is read below.
        juce::FileOutputStream out(file);
        ASSERT_TRUE(out.openedOk());
        ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(sheet.image, out));
    }
    EXPECT_GT(file.getSize(), 10000);
}
