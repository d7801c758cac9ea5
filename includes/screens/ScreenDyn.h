// The dynamics row of the channel strip: compressor and gate knobs, their switches,
// the link and side-chain three-state buttons, and two LED meters.
#pragma once

#include "ScreenBase.h"

#include <array>

namespace ScreenDyn_NS
{
constexpr int numKnobs = 7;
constexpr std::array<int, numKnobs> KnobToParam { CompRatio, CompThres, CompRel, CompCompMakeUp,
                                                  GateRange, GateThres, GateRel };
constexpr std::array<int, numKnobs> KnobType { 4, 5, 0, 6, 4, 5, 0 }; // green, grey, black, red
constexpr std::array<int, numKnobs> knobPosX { 41, 114, 188, 261, 432, 505, 579 };
constexpr std::array<int, numKnobs> knobPosY { 44, 44, 44, 44, 44, 44, 44 };

constexpr int numButtons = 8;
constexpr std::array<int, numButtons> ButtonToParam { CompBypass, CompFast, CompAutoMakeUp, DynLink,
                                                      DynSC, GateExp, GateFast, GateBypass };
constexpr std::array<int, numButtons> ButtonType { 1, 4, 1, 4, 4, 1, 4, 1 };
constexpr std::array<const char*, numButtons> ButtonTexts {
    "Button_bypass_png", "Button_fast_attack_png", "Button_auto_makeup_png", "Button_Local_png",
    "Button_Key_png",    "Button_exp_png",         "Button_fast_attack_png", "Button_bypass_png"
};
constexpr std::array<int, numButtons> buttonPosX { 1, 191, 264, 326, 373, 508, 581, 626 };
constexpr std::array<int, numButtons> buttonPosY { -3, -3, -3, -3, -3, -3, -3, -3 };

// The two buttons beside the table ones, and the make-up controls kept hidden.
constexpr int globalLinkIndex = 8;
constexpr int sideChainEQIndex = 9;
constexpr juce::Point<int> globalLinkPos { 327, 56 };
constexpr juce::Point<int> sideChainEQPos { 373, 56 };
constexpr int makeUpKnob = 3;
constexpr int autoMakeUpButton = 2;
constexpr int localLinkButton = 3;
constexpr int keyButton = 4;

inline const juce::Rectangle<int> leftMeter { 8, 40, 15, 60 };
inline const juce::Rectangle<int> rightMeter { 653, 40, 15, 60 };
// Without a console both meters sweep 0..6, one LED per 400 ms.
constexpr int sweepTicks = 70;
} // namespace ScreenDyn_NS

class ScreenDyn : public ScreenBase
{
public:
    explicit ScreenDyn(ZCLocalProcessorData& state);
    ~ScreenDyn() override;

    void resized() override;

    ButtonLit& getGlobalLinkButton() { return *globalLink; }
    ButtonLit& getSideChainEQButton() { return *sideChainEQ; }
    ledMeter& getLeftMeter() { return *meters[0]; }
    ledMeter& getRightMeter() { return *meters[1]; }

protected:
    void refresh() override;
    void tableButtonClicked(int j) override;
    bool localButtonClicked(juce::Button& button) override;
    bool buttonIsOn(int j, float value) const override;

private:
    // Sets a three-state control to `state`, or back to Off when it is there already.
    void toggleChoice(ZemControls control, int choice);
    int choiceOf(ZemControls control, float value) const;
    void refreshSecondState(ButtonLit& button, ZemControls control);

    std::unique_ptr<ButtonLit> globalLink;
    std::unique_ptr<ButtonLit> sideChainEQ;
    std::array<std::unique_ptr<ledMeter>, 2> meters;
    int meterCounter = 0;
};
