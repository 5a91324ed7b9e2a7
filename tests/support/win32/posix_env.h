// setenv and unsetenv for the tests' Windows build (the C run-time of
// Windows has neither); force-included into every test there, so the tests
// set variables the same way on every system.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif
int setenv(const char* name, const char* value, int overwrite);
int unsetenv(const char* name);
#ifdef __cplusplus
}
#endif
