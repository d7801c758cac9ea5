// Mock-ups of the channel strip and master section assembled from the drawn
// images at the screens' widget positions, for judging the artwork by eye.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <vector>

namespace artwork
{
std::vector<std::pair<juce::String, juce::Image>> buildPreviews(const std::map<juce::String, juce::Image>& images);
}
