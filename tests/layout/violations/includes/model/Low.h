// A model header reaching up into the plug-in.
#pragma once
#include "High.h"
