#pragma once
// How the data objects of a task (sessions, data sets, scripts, message blocks) speak to the user:
// through the host they were made with (foundation/Host.h): task messages go to the runner that
// owns the object, modal boxes are the program's own dialog with their default button.
#include "foundation/Host.h"
