#pragma once
#include "CycleA.h"
