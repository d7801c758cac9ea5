// Two headers of one folder including each other.
#pragma once
#include "CycleB.h"
