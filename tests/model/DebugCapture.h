#pragma once

#include "../support/DebugLines.h"

using DebugCapture = DebugLines;
