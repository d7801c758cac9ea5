/*
 * Builds the plug-in window around one main screen that shares the processor's console state. The
 * window size follows the master flag, which setMaster sets through the owner interface handed to
 * the main screen.
 */
#include "PluginEditor.h"

#include "PluginProcessor.h"
#include "ZemDefsDisplay.h"

ZemlarkControlAudioProcessorEditor::ZemlarkControlAudioProcessorEditor(ZemlarkControlAudioProcessor& p)
    : AudioProcessorEditor(&p), processor(p)
{
    setOpaque(true);
    mainScreen = std::make_unique<MainScreen>(processor.consoleState, this);
    addAndMakeVisible(*mainScreen);
    resized();
}

ZemlarkControlAudioProcessorEditor::~ZemlarkControlAudioProcessorEditor()
{
    mainScreen.reset();
}

void ZemlarkControlAudioProcessorEditor::resized()
{
    const auto& rect = master ? zemDefs::masterRect : zemDefs::channelRect;
    setSize(rect.getWidth(), rect.getHeight());
}

void ZemlarkControlAudioProcessorEditor::setMaster(bool isMaster)
{
    master = isMaster;
    resized();
}

int ZemlarkControlAudioProcessorEditor::getControlParameterIndex(juce::Component& component)
{
    // Returns -1 when there is no main screen, as after the destructor has reset it.
    return mainScreen != nullptr ? mainScreen->getControlParameterIndex(component) : -1;
}
