/*
 * Builds the dynamics panel on ScreenBase: table knobs and buttons from the ScreenDyn_NS arrays,
 * two extra buttons and two LED meters. DynLink and DynSC are three-state controls with two
 * buttons each. The table's Local or Key button shows and toggles state 1, and Global Link or Side
 * Chain EQ shows and toggles state 2. Choosing the state already set records 0. Refresh updates
 * the sliders, the buttons and the meters. The meters show the console's gain reduction while it
 * is attached and a sweep otherwise.
 */
#include "ScreenDyn.h"

#include "DebugOutput.h"
#include "ZCLocalProcessorData.h"
#include "ZemDefsDisplay.h"

using namespace ScreenDyn_NS;

namespace
{
// Loads each named image in the given order to form a meter's LED list.
std::vector<juce::Image> leds(std::initializer_list<const char*> names)
{
    std::vector<juce::Image> images;
    for (const char* name : names)
        images.push_back(zemDefs::getImage(name));
    return images;
}
} // namespace

ScreenDyn::ScreenDyn(ZCLocalProcessorData& consoleState) : ScreenBase(consoleState, "Silk_Dynamics_png", 562, 121)
{
    takeKnobSize("TernKnob_black_png");
    // The smoked not-in-focus layer too: without it a dimmed knob only loses its highlight.
    addKnobs(KnobToParam, KnobType, faceLayer | shadowLayer | extraShadowLayer | notInFocusLayer);
    addButtons(ButtonToParam, ButtonType, ButtonTexts);

    // Indices 8 and 9 follow the eight table buttons, 0 to 7.
    globalLink = makeLocalButton(globalLinkIndex, "Global Link", "Button_global_png", screenColour::yellow);
    sideChainEQ = makeLocalButton(sideChainEQIndex, "Side Chain EQ", "Button_EQ_png", screenColour::yellow);

    // The console's make-up gain has no place on this panel: kept up to date, never shown.
    if (auto* knob = getKnob(makeUpKnob))
        knob->setVisible(false);
    if (auto* button = getButton(autoMakeUpButton))
        button->setVisible(false);

    // The compressor meter runs from green through yellow to red over six LEDs; the gate meter is
    // all green.
    meters[0] = std::make_unique<ledMeter>(
        nullptr, leds({ "LED_green_png", "LED_green_png", "LED_yellow_png", "LED_yellow_png", "LED_yellow_png",
                        "LED_red_png" }));
    meters[1] = std::make_unique<ledMeter>(
        nullptr, leds({ "LED_green_png", "LED_green_png", "LED_green_png", "LED_green_png", "LED_green_png",
                        "LED_green_png" }));
    meters[0]->setTitle("Compressor gain reduction");
    meters[1]->setTitle("Gate gain reduction");
    for (auto& meter : meters)
        addAndMakeVisible(*meter);
    resized(); // laid out at its own size until the main screen places it
}

ScreenDyn::~ScreenDyn() = default;

void ScreenDyn::resized()
{
    placeKnobs(knobPosX, knobPosY);
    placeButtons(buttonPosX, buttonPosY);
    globalLink->setBounds(globalLinkPos.x, globalLinkPos.y, buttonWidth, buttonHeight);
    sideChainEQ->setBounds(sideChainEQPos.x, sideChainEQPos.y, buttonWidth, buttonHeight);
    meters[0]->setBounds(leftMeter);
    meters[1]->setBounds(rightMeter);
}

void ScreenDyn::toggleChoice(ZemControls control, int choice)
{
    const auto& row = zemDefs::zemControlsData()[size_t(control)];
    // For example, with DynLink at state 1 and choice 1, the current index equals the choice, so
    // 0.0f is recorded. From state 0 or 2, state 1's value is recorded.
    const float target = row.getChoiceFloat(choice);
    const float current = state.getVal(control);
    state.recordParameter(control, row.getChoiceIndex(current) != choice ? target : 0.0f, true);
}

// Local and Key choose state 1 of their control, Global Link and Side Chain EQ state 2.
void ScreenDyn::tableButtonClicked(int j)
{
    if (j == localLinkButton)
        toggleChoice(DynLink, 1);
    else if (j == keyButton)
        toggleChoice(DynSC, 1);
    else
        ScreenBase::tableButtonClicked(j);
}

bool ScreenDyn::localButtonClicked(juce::Button& button)
{
    if (&button == globalLink.get())
        toggleChoice(DynLink, 2);
    else if (&button == sideChainEQ.get())
        toggleChoice(DynSC, 2);
    else
        return false;
    // Tells the caller the click was handled; every other button gets false.
    return true;
}

// Three-state controls: the table's Local and Key buttons light in state 1, Global
// Link and Side Chain EQ in state 2.
int ScreenDyn::choiceOf(ZemControls control, float value) const
{
    const int choice = zemDefs::zemControlsData()[size_t(control)].getChoiceIndex(value);
    // An index outside 0 to 2 trips a debug assertion but is still returned, so comparisons with 1
    // or 2 leave both buttons unlit.
    if (choice < 0 || choice > 2)
        KOR_DEBUG_ASSERT_FALSE();
    return choice;
}

bool ScreenDyn::buttonIsOn(int j, float value) const
{
    if (j == localLinkButton)
        return choiceOf(DynLink, value) == 1;
    if (j == keyButton)
        return choiceOf(DynSC, value) == 1;
    return ScreenBase::buttonIsOn(j, value);
}

void ScreenDyn::refreshSecondState(ButtonLit& button, ZemControls control)
{
    const bool on = choiceOf(control, state.getVal(control)) == 2;
    // forceRefresh rewrites the state even when it is unchanged. The update sends no notification,
    // so no click handler runs.
    if (forceRefresh || button.getToggleState() != on)
        button.setToggleState(on, juce::dontSendNotification);
}

void ScreenDyn::refresh()
{
    refreshSliders(true);
    refreshButtons();
    refreshSecondState(*globalLink, DynLink);
    refreshSecondState(*sideChainEQ, DynSC);

    if (state.link().consoleAttached())
    {
        meters[0]->setPos(state.dynMeter1.load(), forceRefresh);
        meters[1]->setPos(state.dynMeter2.load(), forceRefresh);
    }
    else
    {
        for (auto& meter : meters)
            meter->setPos(meterCounter / 10, forceRefresh);
        meterCounter = (meterCounter + 1) % sweepTicks;
    }
    applyKnobHandling(1.0);
}
