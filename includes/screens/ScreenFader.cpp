#include "ScreenFader.h"

#include "ZCLocalProcessorData.h"
#include "ZemDefsDisplay.h"

using namespace ScreenFader_NS;

ScreenFader::ScreenFader(ZCLocalProcessorData& consoleState)
    : ScreenBase(consoleState, "Silk_Fader_png", 114, 363), nameEditors(consoleState, *this, nameEditorWidth, nameEditorHeight)
{
    const juce::Image cap = zemDefs::getImage("Fader_knob_png");
    faderCapWidth = cap.getWidth();
    faderCapHeight = cap.getHeight();

    for (int i = 0; i < numKnobs; ++i)
    {
        const int control = KnobToParam[size_t(i)];
        addFader(i, control, 1.0);

        auto display = std::make_unique<LumetraDisplay>("Ch 1", "Ch 1");
        setUpNameDisplay(*display, control);
        addAndMakeVisible(*display);
        display->setBounds(nameDisplayBounds);
        nameEditors.add(*display);
        nameDisplays[size_t(i)] = std::move(display);
    }
    addButtons(ButtonToParam, ButtonType, ButtonTexts);

    addMouseListener(this, true);
    resized(); // laid out at its own size until the main screen places it
}

ScreenFader::~ScreenFader()
{
    removeMouseListener(this);
}

void ScreenFader::resized()
{
    // Faders three quarters of the strip wide, the cap's travel centred on the slot.
    const int faderWidth = int(std::floor(getWidth() * 0.75));
    const int x = getWidth() - faderWidth + 11 - faderCapWidth / 2;
    const int y = faderCentreY - faderCapHeight / 2;
    for (int i = 0; i < numKnobs; ++i)
        if (auto* fader = getKnob(i))
            fader->setBounds(x, y, faderWidth, faderCapHeight + faderTravel);
    placeButtons(buttonPosX, buttonPosY);
    for (auto& display : nameDisplays)
        display->setBounds(nameDisplayBounds);
}

void ScreenFader::refresh()
{
    for (auto& display : nameDisplays)
        display->setText(state.getChannelName(static_cast<ZemControls>(display->getParm())), juce::dontSendNotification);

    const int channel = state.channel.load();
    const int count = state.channelCount.load();
    nameEditors.followChannel(channel);
    if (channel != lastChannel || count != lastCount)
    {
        lastChannel = channel;
        lastCount = count;
        repaint();
    }

    // Not swapped: the channel fader is here; swapped: the monitor fader. Without a
    // channel there is no swap button to undo a swap with: the channel fader shows.
    const bool swapped = state.faderSwap.load() && channel != ZCP::noChannel;
    if (forceRefresh || swapped != lastSwap)
    {
        lastSwap = swapped;
        for (int i = 0; i < numKnobs; ++i)
        {
            const bool shown = (KnobToParam[size_t(i)] == ChFader) != swapped;
            if (auto* fader = getKnob(i))
                fader->setVisible(shown);
            nameDisplays[size_t(i)]->setVisible(shown);
        }
        for (int j = 0; j < numButtons; ++j)
            if (auto* button = getButton(j))
                button->setVisible((ButtonToParam[size_t(j)] == ChCut) != swapped);
    }

    refreshSliders(false);
    refreshButtons();
}

void ScreenFader::parentHierarchyChanged()
{
    // The faders' value pop-ups go beside the fader, which needs the window's width.
    if (auto* window = getParentComponent())
        for (int i = 0; i < numKnobs; ++i)
            if (auto* fader = getKnob(i))
                fader->setPopupDisplayEnabled(true, false, window, 2000);
}

void ScreenFader::mouseDown(const juce::MouseEvent& e)
{
    nameEditors.startFor(e.originalComponent);
}
