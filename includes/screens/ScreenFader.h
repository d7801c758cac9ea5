// The fader strip at the right of a channel window: the long fader of whichever
// fader is not on the automation row, its cut button, its name display and an
// in-place editor for that name (four characters; Escape restores the stored name;
// Return or a click elsewhere sends it to the console and stores it).
#pragma once

#include "ScreenBase.h"

#include <array>

namespace ScreenFader_NS
{
constexpr int numKnobs = 2;
constexpr std::array<int, numKnobs> KnobToParam { ChFader, MnFader };

constexpr int numButtons = 2;
constexpr std::array<int, numButtons> ButtonToParam { ChCut, MnCut };
constexpr std::array<int, numButtons> ButtonType { 1, 1 };
constexpr std::array<const char*, numButtons> ButtonTexts { "Button_cut_png", "Button_cut_png" };
constexpr std::array<int, numButtons> buttonPosX { 67, 67 };
constexpr std::array<int, numButtons> buttonPosY { -4, -4 };

inline const juce::Rectangle<int> nameDisplayBounds { 33, 40, 49, 19 };
constexpr int nameEditorWidth = 60, nameEditorHeight = 30;
// The fader's track centre line and how far its cap travels.
constexpr int faderCentreY = 93;
constexpr int faderTravel = 230;
} // namespace ScreenFader_NS

class ScreenFader : public ScreenBase
{
public:
    explicit ScreenFader(ZCLocalProcessorData& state);
    ~ScreenFader() override;

    void resized() override;
    void parentHierarchyChanged() override;
    void mouseDown(const juce::MouseEvent& e) override;

    LumetraDisplay& getNameDisplay(int i) { return *nameDisplays[size_t(i)]; }
    juce::TextEditor& getNameEditor(int i) { return nameEditors.getEditor(i); }
    // Opens the name editor of fader i over its display, as a click on the display does.
    void startRenaming(int i) { nameEditors.start(i); }
    FaderNameEditors& getNameEditors() { return nameEditors; }

protected:
    void refresh() override;

private:
    std::array<std::unique_ptr<LumetraDisplay>, ScreenFader_NS::numKnobs> nameDisplays;
    FaderNameEditors nameEditors;
    int faderCapWidth = 0;
    int faderCapHeight = 0;
    bool lastSwap = false;
    int lastChannel = -1;
    int lastCount = 1;
};
