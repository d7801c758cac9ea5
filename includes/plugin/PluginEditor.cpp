#include "PluginEditor.h"

#include "PluginProcessor.h"
#include "ZemDefsDisplay.h"

namespace
{
constexpr int followIntervalMs = 500;
}

ZemlarkControlAudioProcessorEditor::ZemlarkControlAudioProcessorEditor(ZemlarkControlAudioProcessor& p)
    : AudioProcessorEditor(&p), processor(p)
{
    master = processor.consoleState.isMaster();
    black = processor.consoleState.black;
    loadBackground();
    resized();
    startTimer(followIntervalMs);
}

void ZemlarkControlAudioProcessorEditor::loadBackground()
{
    if (master)
        background = zemDefs::getImage(black ? "Full_Master_Panel_Black_png" : "Full_Master_Panel_Blue_png");
    else
        background = zemDefs::getImage(black ? "Full_Blank_Panel_Black_png" : "Full_Blank_Panel_png");
}

void ZemlarkControlAudioProcessorEditor::paint(juce::Graphics& g)
{
    g.fillAll(black ? zemDefs::colZemlarkBlack : zemDefs::colZemlarkBlue);
    if (background.isValid())
        g.drawImageAt(background, 0, 0);
}

void ZemlarkControlAudioProcessorEditor::resized()
{
    const auto& rect = master ? zemDefs::masterRect : zemDefs::channelRect;
    setSize(rect.getWidth(), rect.getHeight());
}

void ZemlarkControlAudioProcessorEditor::setMaster(bool isMaster)
{
    master = isMaster;
    loadBackground();
    resized();
    repaint();
}

// Follows the instance becoming the master section or changing its look.
void ZemlarkControlAudioProcessorEditor::timerCallback()
{
    const bool nowMaster = processor.consoleState.isMaster();
    const bool nowBlack = processor.consoleState.black;
    if (nowMaster != master || nowBlack != black)
    {
        black = nowBlack;
        setMaster(nowMaster);
    }
}
