/*
 * Builds the automation panel from the ScreenAutom_NS tables: two fader knobs at one spot, twelve
 * table buttons, a local "Fader Swap" button and two channel digits. The 40 ms refresh runs
 * followSwap, the base refresh steps and showChannelNumber in that order; a second timer redraws
 * the digits once a second. A swap click either asks the console, which later sets
 * state.faderSwap, or flips it directly. followSwap reads that flag on the next tick and shows
 * either the channel fader knob and cut or the monitor ones. Each step caches what it last showed
 * and only redraws on a change or a forced refresh.
 */
#include "ScreenAutom.h"

#include "ZCLocalProcessorData.h"

using namespace ScreenAutom_NS;

ScreenAutom::ScreenAutom(ZCLocalProcessorData& consoleState) : ScreenBase(consoleState, "Silk_Channel_png", 562, 121)
{
    // The knob size must be known before resized() places the knobs.
    takeKnobSize("ZemlarkKnob_png");
    // addKnob returns nullptr for a rejected control, so only knobs that were built get the knob
    // law.
    for (int i = 0; i < numKnobs; ++i)
        if (auto* knob = addKnob(i, KnobToParam[size_t(i)], KnobType[size_t(i)], faceLayer | shadowLayer))
            knob->setUseSFKnobLaw(true);
    addButtons(ButtonToParam, ButtonType, ButtonTexts);

    // Index 12 is one past the table buttons; the button is kept outside `buttons`, so its clicks
    // reach localButtonClicked.
    swapButton = makeLocalButton(MaxScreenButtons, "Fader Swap", "Button_Swap_png", screenColour::red);
    for (size_t d = 0; d < channelDigits.size(); ++d)
    {
        channelDigits[d] = std::make_unique<ChannelNumber>();
        addAndMakeVisible(*channelDigits[d]);
    }
    resized(); // laid out at its own size until the main screen places it
}

void ScreenAutom::resized()
{
    placeKnobs(knobPosX, knobPosY);
    placeButtons(buttonPosX, buttonPosY);
    swapButton->setBounds(swapButtonPos.x, swapButtonPos.y, buttonWidth, buttonHeight);
    for (size_t d = 0; d < channelDigits.size(); ++d)
        channelDigits[d]->setBounds(digitBounds[d]);
}

bool ScreenAutom::localButtonClicked(juce::Button& button)
{
    // Returning false for a button this panel does not know makes the base class assert.
    if (&button != swapButton.get())
        return false;
    // With a console the console decides and tells both screens; without one the swap is ours.
    if (state.link().consoleAttached())
        state.link().sendFaderSwapToggle(state.channel.load());
    else
        state.faderSwap = !state.faderSwap.load();
    return true;
}

// Swapped: the channel fader is the knob here and its cut sits beside it; otherwise the monitor fader.
void ScreenAutom::followSwap()
{
    // A swap only counts while a channel is selected: with noChannel the monitor fader knob and
    // cut show whatever the flag says.
    const bool swapped = state.faderSwap.load() && state.channel.load() != ZCP::noChannel;
    // forceRefresh starts true, so the first tick always applies the visibility even though
    // lastSwap already matches.
    if (!forceRefresh && swapped == lastSwap)
        return;
    lastSwap = swapped;
    if (auto* knob = getKnob(chFaderKnob))
        knob->setVisible(swapped);
    if (auto* button = getButton(chCutButton))
        button->setVisible(swapped);
    if (auto* knob = getKnob(mnFaderKnob))
        knob->setVisible(!swapped);
    if (auto* button = getButton(mnCutButton))
        button->setVisible(!swapped);
    // Without a notification the toggle does not come back through buttonClicked as a new click.
    swapButton->setToggleState(swapped, juce::dontSendNotification);
}

void ScreenAutom::showChannelNumber()
{
    const bool attached = state.link().consoleAttached();
    const int channel = state.channel.load();
    // The count is only compared, so a change in channel count redraws the digits.
    const int count = state.channelCount.load();
    if (attached == lastAttached && channel == lastChannel && count == lastCount && !forceRefresh)
        return;
    lastAttached = attached;
    lastChannel = channel;
    lastCount = count;
    const int shown = channel + 1; // no channel (-1) shows 0 0
    // Example: channel 11 gives shown 12, tens 1 and ones 12 - 10 = 2.
    const int tens = shown / 10;
    channelDigits[0]->setDigit(attached, tens);
    channelDigits[1]->setDigit(attached, shown - 10 * tens);
    // A screen reader reads the number the two digits show.
    const juce::String spoken = channel < 0 ? juce::String("No channel") : "Channel " + juce::String(shown);
    for (auto& digit : channelDigits)
        digit->setTitle(spoken);
}

void ScreenAutom::refresh()
{
    followSwap();
    refreshSliders(false);
    refreshButtons();
    // Velocity sensitivity 1.0 for this panel's knobs.
    applyKnobHandling(1.0);
    showChannelNumber();
}

void ScreenAutom::otherTimer(int timerID)
{
    // Timer id 1 runs at digitIntervalMs and also catches changes in console attachment between
    // refresh ticks.
    if (timerID == digitTimer)
        showChannelNumber();
}
