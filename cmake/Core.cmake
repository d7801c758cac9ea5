# Protocol records, channel usage and the comms manager: plain C++, no JUCE.
