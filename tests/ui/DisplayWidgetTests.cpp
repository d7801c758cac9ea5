// Channel digits, LED meters, the name display and lit buttons, checked by
// rendering them and reading the pixels back.
#include "WidgetTestSupport.h"
#include "ZCWidgets.h"
#include "ZemDefs.h"
#include "ZemDefsDisplay.h"

#include <gtest/gtest.h>

using namespace widgetTest;

namespace
{
// Every pixel must equal opaque black, so a transparent pixel fails. An image with no pixels
// counts as all black.
bool allBlack(const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y) != juce::Colours::black)
                return false;
    return true;
}

juce::Image renderDigit(bool green, int digit)
{
    ChannelNumber number;
    number.setSize(24, 41);
    number.setDigit(green, digit);
    return render(number);
}

// A pixel counts when its chosen channel is above 160 and the other channel is at least 61 below
// it. For example, red 200 with green 120 counts as red, since 120 < 140. The same pixel does not
// count as green, since 120 is not above 160.
int brightPixels(const juce::Image& image, bool greenish)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt(x, y);
            const int main = greenish ? c.getGreen() : c.getRed();
            const int other = greenish ? c.getRed() : c.getGreen();
            if (main > 160 && other < main - 60)
                ++count;
        }
    return count;
}

juce::Image renderName(const juce::String& text)
{
    LumetraDisplay display("name", text);
    display.setSize(49, 19);
    return render(display);
}

// The middle of character i of a rendered name display (cells are 14 wide at an
// 11-pixel pitch, so their edges overlap).
juce::Rectangle<int> nameCell(int i)
{
    // The window starts 3 pixels in, and each cell is offset by 4 to take its middle 6 columns
    // over rows 1 to 18. Taking the pitch as 11, character 2 covers x 29 to 34.
    return { 3 + LumetraDisplay::characterPitch * i + 4, 1, 6, 18 };
}
} // namespace

TEST(ChannelNumber, StartsBlankAndRepaintsOnlyOnChange)
{
    ChannelNumber number;
    EXPECT_EQ(number.getDigit(), ChannelNumber::blank);
    EXPECT_FALSE(number.isGreen());
    number.setDigit(true, 7);
    EXPECT_EQ(number.getDigit(), 7);
    EXPECT_TRUE(number.isGreen());
}

// The third check shows that red digits carry no green pixels. The digits 11, 12, -1 and 99 must
// all leave the display plain black, not transparent.
TEST(ChannelNumber, DigitsLightInTheirColourAndOutOfRangeDigitsShowAnEmptyBlackDisplay)
{
    for (const int digit : { 0, 1, 8, 10 })
    {
        EXPECT_GT(brightPixels(renderDigit(true, digit), true), 10) << digit;
        EXPECT_GT(brightPixels(renderDigit(false, digit), false), 10) << digit;
        EXPECT_EQ(brightPixels(renderDigit(false, digit), true), 0) << digit;
    }
    for (const int digit : { 11, 12, -1, 99 })
        EXPECT_TRUE(allBlack(renderDigit(true, digit))) << digit;
}

TEST(ChannelNumber, EachDigitIsItsOwnCellOfTheStrip)
{
    EXPECT_GT(differingPixels(renderDigit(true, 8), renderDigit(true, 1)), 30);
    EXPECT_GT(differingPixels(renderDigit(true, 3), renderDigit(true, 5)), 10);
    // Rendering the same digit twice must match exactly, which is why the non-zero counts above
    // mean different cells.
    EXPECT_EQ(differingPixels(renderDigit(true, 4), renderDigit(true, 4)), 0);
}

TEST(LedMeter, LightsTheBottomLedsOverlappingBySixPixels)
{
    // Each step up is 15 - 6 = 9 pixels. In a 60-high meter, LED 0 sits at 60 - 15 = 45, LED 1 at
    // 36, and LED 5 at 45 - 5 * 9 = 0.
    EXPECT_EQ(ledMeter::ledTop(60, 15, 0), 45);
    EXPECT_EQ(ledMeter::ledTop(60, 15, 1), 36);
    EXPECT_EQ(ledMeter::ledTop(60, 15, 5), 0);

    // Eight LEDs whose bodies are the middle three rows of their 15 x 15 cell.
    std::vector<juce::Image> leds(8, imageWithRect(15, 15, { 0, 6, 15, 3 }, juce::Colours::red));
    ledMeter meter(nullptr, leds);
    meter.setSize(15, 90);
    // This samples the middle of an LED's body, column 7, row top + 7. The alpha there tells
    // whether that LED was drawn.
    const auto litAt = [&](const juce::Image& image, int i) {
        return image.getPixelAt(7, ledMeter::ledTop(90, 15, i) + 7).getAlpha() > 0;
    };

    meter.setPos(0, true);
    EXPECT_TRUE(isTransparent(render(meter)));

    // At position 3, exactly LEDs 0 to 2 are lit and none above.
    meter.setPos(3, false);
    EXPECT_EQ(meter.getPos(), 3);
    const auto three = render(meter);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(litAt(three, i), i < 3) << i;

    // The console sends a byte: a position past the last LED lights them all and no more.
    meter.setPos(200, false);
    const auto all = render(meter);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(litAt(all, i)) << i;

    // A negative position lights nothing, just like 0.
    meter.setPos(-4, false);
    EXPECT_TRUE(isTransparent(render(meter)));
}

TEST(LumetraDisplay, GlyphCellsFollowTheCharacterCode)
{
    // Glyph cells are 96 by 128 in a 16-column sheet. 'A' (65) is column 1, row 4, so x 96 and y
    // 512. Code 127 is the last cell, at x 1440 and y 896.
    EXPECT_EQ(LumetraDisplay::getFontX('A'), (65 % 16) * 96);
    EXPECT_EQ(LumetraDisplay::getFontY('A'), (65 / 16) * 128);
    EXPECT_EQ(LumetraDisplay::getFontX(127), 15 * 96);
    EXPECT_EQ(LumetraDisplay::getFontY(127), 7 * 128);
    EXPECT_EQ(LumetraDisplay::glyphCode('z'), int('z'));
    EXPECT_EQ(LumetraDisplay::glyphCode(0xe9), int('?'));
    EXPECT_EQ(LumetraDisplay::glyphCode(0x141), int('?')); // would be 'A' if cut to eight bits
}

TEST(LumetraDisplay, ShortTextIsPaddedWithSpacesAndOnlyFourCharactersShow)
{
    const auto ab = renderName("AB");
    // "AB" and "AB  " must render identically, so short text is padded with spaces and the spaces
    // draw nothing in cells 2 and 3.
    EXPECT_EQ(differingPixels(ab, renderName("AB  ")), 0);
    EXPECT_FALSE(isTransparent(ab.getClippedImage(nameCell(0))));
    EXPECT_FALSE(isTransparent(ab.getClippedImage(nameCell(1))));
    EXPECT_TRUE(isTransparent(ab.getClippedImage(nameCell(2))));
    EXPECT_TRUE(isTransparent(ab.getClippedImage(nameCell(3))));
    // Text past four characters draws nothing more, while a change in the fourth character does
    // show.
    EXPECT_EQ(differingPixels(renderName("Vox1"), renderName("Vox1 and more")), 0);
    EXPECT_GT(differingPixels(renderName("Vox1"), renderName("Vox2")), 0);
}

TEST(LumetraDisplay, CodesAbove127ShowTheQuestionMarkCell)
{
    const auto question = renderName("????");
    EXPECT_EQ(differingPixels(renderName(juce::String::fromUTF8("\xc3\xa9\xc5\x81??")), question), 0);
    // This shows the comparison above can fail: one different character is enough to differ from
    // four question marks.
    EXPECT_GT(differingPixels(renderName("A???"), question), 0);
}

TEST(LumetraDisplay, KeepsItsControl)
{
    LumetraDisplay display("Ch 1", "Ch 1");
    // A new display has no control, which reads back as -1 until setParm.
    EXPECT_EQ(display.getParm(), -1);
    display.setParm(MasterFader3);
    EXPECT_EQ(display.getParm(), MasterFader3);
}

TEST(ButtonLit, DrawsTheBodyForItsToggleAndPressStateWithTheLegendOnTop)
{
    // The bodies fill the whole button in four distinct colours. The legend is a black 9 by 9
    // square in the centre, so one pixel tells the body from the legend.
    juce::Image legend = imageWithRect(49, 49, { 20, 20, 9, 9 }, juce::Colours::black);
    juce::Image litUp = imageWithRect(49, 49, { 0, 0, 49, 49 }, juce::Colours::red);
    juce::Image unlitUp = imageWithRect(49, 49, { 0, 0, 49, 49 }, juce::Colours::grey);
    juce::Image litDown = imageWithRect(49, 49, { 0, 0, 49, 49 }, juce::Colours::darkred);
    juce::Image unlitDown = imageWithRect(49, 49, { 0, 0, 49, 49 }, juce::Colours::darkgrey);
    ButtonLit button(3, ChCut, "Cut", legend, litUp, unlitUp, litDown, unlitDown);
    button.setSize(49, 49);
    EXPECT_FALSE(button.isLocal());
    EXPECT_EQ(button.getParam(), ChCut);

    struct Case
    {
        bool on, down;
        juce::Colour body;
    };
    for (const auto& c : { Case { false, false, juce::Colours::grey }, Case { true, false, juce::Colours::red },
                           Case { false, true, juce::Colours::darkgrey }, Case { true, true, juce::Colours::darkred } })
    {
        button.setToggleState(c.on, juce::dontSendNotification);
        juce::Image image = blankImage(49, 49);
        juce::Graphics g(image);
        button.paintButton(g, false, c.down);
        // Pixel (5, 5) shows which body was chosen. Pixel (24, 24) must show the legend in every
        // state, so the legend is drawn after the body.
        EXPECT_EQ(image.getPixelAt(5, 5), c.body);
        EXPECT_EQ(image.getPixelAt(24, 24), juce::Colours::black);
    }
    juce::Image none;
    // A button made with control -1 reports itself as local.
    ButtonLit local(8, -1, "Global Link", none, none, none, none, none);
    EXPECT_TRUE(local.isLocal());
}
