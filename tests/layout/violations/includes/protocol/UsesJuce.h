// JUCE in a folder whose library builds without it.
#pragma once
#include <JuceHeader.h>
