// VST2-compatible interface for the session host's JUCE hosting code, from fst-dev.
//
// fst declares the speaker list of a speaker arrangement as a flexible array, so its
// size is the 8-byte head alone; JUCE's hosting sizes its arrangement buffers as
// "the struct plus the speakers beyond eight" and so writes past them when it
// prepares a stereo plug-in. The hosting code here sees an arrangement with room
// for eight speakers, laid out as fst's (the plug-in reads it through the pointer).
#pragma once
#include <pluginterfaces/fst/aeffectx.h>

struct ZCHostedSpeakerArrangement
{
    int type;
    int numChannels;
    VstSpeakerProperties speakers[8];
};
static_assert(sizeof(VstSpeakerProperties) == 112, "VST2 speaker properties are 112 bytes");

#define VstSpeakerArrangement ZCHostedSpeakerArrangement
