// The automation row of the channel strip: inserts, EQ and dynamics in, aux sends,
// cut, automation, the knob of whichever fader is not on the fader strip, the
// "Fader Swap" button and the two-digit channel number.
#pragma once

#include "ScreenBase.h"

#include <array>

namespace ScreenAutom_NS
{
constexpr int numKnobs = 2;
// Knob 0 is the channel fader and knob 1 the monitor fader; both share one position, and
// followSwap keeps only one of them visible.
constexpr std::array<int, numKnobs> KnobToParam { ChFader, MnFader };
constexpr std::array<int, numKnobs> KnobType { 10, 10 };
constexpr std::array<int, numKnobs> knobPosX { 523, 523 };
constexpr std::array<int, numKnobs> knobPosY { 21, 21 };

constexpr int MaxScreenButtons = 12;
// The order fixes the indices: chCutButton (9) and mnCutButton (10) must point at ChCut and MnCut
// here.
constexpr std::array<int, MaxScreenButtons> ButtonToParam { Insert1, Insert2, EqIn, DynIn, Aux1,  Aux2,
                                                            Aux3,    Aux4,    Aux56, ChCut, MnCut, AutoCtrl };
// Each value is a body colour row as in screenColour, for example 1 red, 4 yellow, 2 green.
constexpr std::array<int, MaxScreenButtons> ButtonType { 1, 1, 4, 4, 2, 2, 2, 2, 2, 1, 1, 1 };
constexpr std::array<const char*, MaxScreenButtons> ButtonTexts {
    "Button_Ins_1_png", "Button_Ins_2_png", "Button_EQ_in_png",   "Button_dyn_in_png",
    "Button_aux_1_png", "Button_aux_2_png", "Button_aux_3_png",   "Button_aux_4_png",
    "Button_aux_5_6_png", "Button_cut_png", "Button_cut_png",     "Button_aut_png"
};
// Both cut buttons sit at (610, 15), one over the other, since only one of them is visible at a
// time.
constexpr std::array<int, MaxScreenButtons> buttonPosX { 110, 150, 215, 255, 320, 360, 400, 360, 400, 610, 610, 475 };
constexpr std::array<int, MaxScreenButtons> buttonPosY { 15, 15, 15, 15, 15, 15, 15, 55, 55, 15, 15, 15 };

// Indices into the knob and button tables above; changing a table's order means changing these
// too.
constexpr int chFaderKnob = 0, mnFaderKnob = 1;
constexpr int chCutButton = 9, mnCutButton = 10;
constexpr juce::Point<int> swapButtonPos { 475, 55 };
// The two digits sit side by side, each 24 by 41 pixels, tens on the left.
inline const std::array<juce::Rectangle<int>, 2> digitBounds { { { 40, 26, 24, 41 }, { 64, 26, 24, 41 } } };
// Timer ids are positions in timerIntervals(), so id 1 must stay the second entry there.
constexpr int digitTimer = 1;
constexpr int digitIntervalMs = 1000;
} // namespace ScreenAutom_NS

class ScreenAutom : public ScreenBase
{
public:
    explicit ScreenAutom(ZCLocalProcessorData& state);

    void resized() override;

    ButtonLit& getSwapButton() { return *swapButton; }
    ChannelNumber& getDigit(int i) { return *channelDigits[size_t(i)]; }

protected:
    void refresh() override;
    void otherTimer(int timerID) override;
    bool localButtonClicked(juce::Button& button) override;
    juce::Array<int> timerIntervals() const override
    {
        // The order matters: ScreenBase::setVisible starts timer id n with entry n, so 0 is the 40
        // ms refresh and 1 the digit timer.
        return { refreshIntervalMs, ScreenAutom_NS::digitIntervalMs };
    }

private:
    void followSwap();
    void showChannelNumber();

    std::unique_ptr<ButtonLit> swapButton;
    std::array<std::unique_ptr<ChannelNumber>, 2> channelDigits;
    // These start values are overridden on the first tick, because forceRefresh starts true.
    bool lastSwap = false;
    bool lastAttached = false;
    int lastChannel = -1;
    int lastCount = 1;
};
