// VST2-compatible interface for the hosting code of the session host and the host tests, from fst-dev.
//
// fst declares the speaker list of a speaker arrangement as a flexible array, so its
// size is the 8-byte head alone; JUCE's hosting sizes its arrangement buffers as
// "the struct plus the speakers beyond eight" and so writes past them when it
// prepares a stereo plug-in. The hosting code here sees an arrangement with room
// for eight speakers, laid out as fst's (the plug-in reads it through the pointer).
//
// Pin properties likewise: fst's struct ends at the 8-byte short label, while JUCE's
// plug-in wrapper writes short labels of up to 8 characters plus their terminator;
// hosts give the struct a reserved tail of 48 bytes, and so does this one.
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

struct ZCHostedPinProperties
{
    char label[64];
    int flags;
    int arrangementType;
    char shortLabel[8];
    char reserved[48];
};
static_assert(sizeof(ZCHostedPinProperties) == sizeof(VstPinProperties) + 48, "laid out as fst's, plus the tail");

#define VstPinProperties ZCHostedPinProperties
