# The control model (control table and value display laws): plain C++, no JUCE.
