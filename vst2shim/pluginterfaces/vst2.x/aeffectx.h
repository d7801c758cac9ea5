// VST2-compatible interface from Debian's fst-dev (clean-room, GPL-3).
#pragma once
#include <pluginterfaces/fst/aeffectx.h>
