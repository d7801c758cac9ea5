/*
 * The constructor and setMaster both go through resized, which picks the master or channel-strip
 * size from the master flag.
 */
#include "PluginEditor.h"

#include "PluginProcessor.h"

ZemlarkControlAudioProcessorEditor::ZemlarkControlAudioProcessorEditor(ZemlarkControlAudioProcessor& p)
    : AudioProcessorEditor(&p), processor(p)
{
    resized();
}

void ZemlarkControlAudioProcessorEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff1c2a44));
}

void ZemlarkControlAudioProcessorEditor::resized()
{
    if (master)
        setSize(masterWidth, masterHeight);
    else
        setSize(channelWidth, channelHeight);
}

// Calling resized applies the new size immediately.
void ZemlarkControlAudioProcessorEditor::setMaster(bool isMaster)
{
    master = isMaster;
    resized();
}
