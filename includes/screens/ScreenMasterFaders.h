// The lower master panel: the eight master faders and the LR fader, each with its
// name display, plus the cut, insert and two aux-pair buttons of every master and
// the LR cut. Masters 1-8 can be renamed in place, as on the fader strip.
#pragma once

#include "ScreenBase.h"

#include <array>

namespace ScreenMasterFaders_NS
{
constexpr int numFaders = 9;
constexpr std::array<int, numFaders> KnobToParam { MasterFader1, MasterFader2, MasterFader3,
                                                   MasterFader4, MasterFader5, MasterFader6,
                                                   MasterFader7, MasterFader8, MasterFaderLR };
constexpr int lrColumn = 8;
constexpr int columnPitch = 59;
// The LR column sits 16 pixels further right than the grid.
constexpr int columnX(int j)
{
    return columnPitch * j + (j == lrColumn ? 16 : 0);
}

constexpr int numButtons = 33;
// Rows of eight: cuts, inserts, aux 1/2, aux 5/6; then the LR cut.
constexpr std::array<int, numButtons> ButtonToParam {
    MasterCut1,  MasterCut2,  MasterCut3,  MasterCut4,  MasterCut5,  MasterCut6,  MasterCut7,  MasterCut8,
    MasterIns1,  MasterIns2,  MasterIns3,  MasterIns4,  MasterIns5,  MasterIns6,  MasterIns7,  MasterIns8,
    MasterAuxA1, MasterAuxA2, MasterAuxA3, MasterAuxA4, MasterAuxA5, MasterAuxA6, MasterAuxA7, MasterAuxA8,
    MasterAuxB1, MasterAuxB2, MasterAuxB3, MasterAuxB4, MasterAuxB5, MasterAuxB6, MasterAuxB7, MasterAuxB8,
    MasterCutLR
};
constexpr int buttonRowType[4] { 1, 1, 2, 2 };
constexpr const char* buttonRowText[4] { "Button_cut_png", "Button_Ins_png", "Button_aux1_2_png", "Button_aux5_6_png" };
constexpr int buttonRowPosY[4] { 138, 93, 50, 7 };
constexpr int ButtonType(int k) { return buttonRowType[k < 32 ? k / 8 : 0]; }
constexpr const char* ButtonTexts(int k) { return buttonRowText[k < 32 ? k / 8 : 0]; }
// Each button is placed 9 pixels left of and above its table entry.
constexpr int buttonInset = 9;
constexpr int buttonPosX(int k) { return k < 32 ? (k % 8) * columnPitch + 20 : 508; }
constexpr int buttonPosY(int k) { return buttonRowPosY[k < 32 ? k / 8 : 0]; }

constexpr int faderCentreY = 226;
constexpr int faderWidth = 56;
constexpr int faderTravel = 230;
constexpr int displayY = 175;
constexpr int displayWidth = 49, displayHeight = 19;
// An editor stays inside its column: it never covers the next master's name.
constexpr int nameEditorWidth = columnPitch - 4, nameEditorHeight = 30;
} // namespace ScreenMasterFaders_NS

class ScreenMasterFaders : public ScreenBase
{
public:
    explicit ScreenMasterFaders(ZCLocalProcessorData& state);
    ~ScreenMasterFaders() override;

    void resized() override;
    void mouseDown(const juce::MouseEvent& e) override;

    LumetraDisplay& getNameDisplay(int j) { return *nameDisplays[size_t(j)]; }
    // Name editors of masters 1-8 (the LR display has none).
    juce::TextEditor& getNameEditor(int j) { return nameEditors.getEditor(j); }
    void startRenaming(int j) { nameEditors.start(j); }
    FaderNameEditors& getNameEditors() { return nameEditors; }

protected:
    void refresh() override;

private:
    std::array<std::unique_ptr<LumetraDisplay>, ScreenMasterFaders_NS::numFaders> nameDisplays;
    FaderNameEditors nameEditors;
    int faderCapWidth = 0;
    int faderCapHeight = 0;
};
