// VST2-compatible interface for the session host's JUCE hosting code (see aeffectx.h).
#pragma once
#include <pluginterfaces/fst/aeffect.h>
