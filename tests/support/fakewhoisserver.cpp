#include "support/fakewhoisserver.h"
