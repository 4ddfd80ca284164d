#include "text/jisconvert.h"
