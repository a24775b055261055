// The two-engine fixture of the data-set tests, built into this test program as well.
#include "tests/platform/db/DbFixture.cpp"
