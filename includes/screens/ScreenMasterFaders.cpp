/*
 * Builds the lower master panel: nine faders, each with a name display, plus the master buttons,
 * all placed by column from the header's constants. Only masters 1-8 register their displays with
 * the name editors; the LR display keeps a fixed name. Each refresh points the editors at the
 * current channel, re-reads the stored names and syncs sliders and buttons. A nested mouse
 * listener brings clicks on any child to mouseDown.
 */
#include "ScreenMasterFaders.h"

#include "ZCLocalProcessorData.h"
#include "ZemDefsDisplay.h"

using namespace ScreenMasterFaders_NS;

namespace
{
constexpr double masterVelocitySensitivity = 2.0;
const juce::String lrName = "M-LR";

// Column 8 gives "M-LR"; any other column j gives "8T" plus j + 1, so column 0 shows "8T1".
juce::String columnName(int j)
{
    return j == lrColumn ? lrName : "8T" + juce::String(j + 1);
}
} // namespace

ScreenMasterFaders::ScreenMasterFaders(ZCLocalProcessorData& consoleState)
    : ScreenBase(consoleState, nullptr, 564, 363), nameEditors(consoleState, *this, nameEditorWidth, nameEditorHeight)
{
    // The cap image's size sets each fader's bounds in resized, so it is read once here.
    const juce::Image cap = zemDefs::getImage("Fader_knob_png");
    faderCapWidth = cap.getWidth();
    faderCapHeight = cap.getHeight();

    for (int j = 0; j < numFaders; ++j)
    {
        const int control = KnobToParam[size_t(j)];
        addFader(j, control, masterVelocitySensitivity);

        auto display = std::make_unique<LumetraDisplay>("Ch 1", "Ch 1");
        setUpNameDisplay(*display, control);
        addAndMakeVisible(*display);
        // The LR display gets no editor, so editor indices 0-7 line up with columns 0-7.
        if (j != lrColumn)
            nameEditors.add(*display);
        nameDisplays[size_t(j)] = std::move(display);
    }
    for (int k = 0; k < numButtons; ++k)
        addButton(k, ButtonToParam[size_t(k)], ButtonType(k), ButtonTexts(k));

    // Replaces the placeholder text given at construction with each column's own name.
    for (int j = 0; j < numFaders; ++j)
        nameDisplays[size_t(j)]->setText(columnName(j), juce::dontSendNotification);

    // Listening to children as well as itself lets mouseDown see clicks on the name displays.
    addMouseListener(this, true);
    resized(); // laid out at its own size until the main screen places it
}

ScreenMasterFaders::~ScreenMasterFaders()
{
    removeMouseListener(this);
}

void ScreenMasterFaders::resized()
{
    for (int j = 0; j < numFaders; ++j)
    {
        // For the LR column, xo = 59 * 8 + 16 = 488, so its fader's left edge is 520 minus half
        // the cap width.
        const int xo = columnX(j);
        if (auto* fader = getKnob(j))
            fader->setBounds(xo + 32 - faderCapWidth / 2, faderCentreY - faderCapHeight / 2, faderWidth,
                             faderCapHeight + faderTravel);
        nameDisplays[size_t(j)]->setBounds(xo + 8, displayY, displayWidth, displayHeight);
    }
    for (int k = 0; k < numButtons; ++k)
        if (auto* button = getButton(k))
            button->setBounds(buttonPosX(k) - buttonInset, buttonPosY(k) - buttonInset, buttonWidth, buttonHeight);
}

void ScreenMasterFaders::refresh()
{
    nameEditors.followChannel(state.channel.load());
    // The LR display is skipped, so it keeps "M-LR"; the other eight take their stored names on
    // every refresh.
    for (int j = 0; j < numFaders; ++j)
        if (j != lrColumn)
            nameDisplays[size_t(j)]->setText(state.getChannelName(static_cast<ZemControls>(KnobToParam[size_t(j)])),
                                             juce::dontSendNotification);
    refreshSliders(false);
    refreshButtons();
}

void ScreenMasterFaders::mouseDown(const juce::MouseEvent& e)
{
    // Passes the child that was actually clicked, not this panel.
    nameEditors.startFor(e.originalComponent);
}
