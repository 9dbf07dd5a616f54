// tests/support/exitAtOnce.h -- a test program that can stand in for a helper program which ends
// at once with a chosen exit code: started with kExitCodeVariable set, it ends with that code
// before any test runs. Compile tests/support/exitAtOnce.cpp into the test program.
#ifndef TESSEL_TEST_EXITATONCE_H
#define TESSEL_TEST_EXITATONCE_H

extern const char kExitCodeVariable[]; // "TESSEL_TEST_EXIT_CODE"

#endif
