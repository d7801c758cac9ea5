// An include by path instead of by bare name.
#include "../model/Low.h"
