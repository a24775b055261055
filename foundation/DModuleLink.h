#pragma once
// Kept only until the task data set includes the host header directly.
#include "foundation/Host.h"
