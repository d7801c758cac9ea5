// The bottom layer reaching up into the model.
#pragma once
#include "Low.h"
