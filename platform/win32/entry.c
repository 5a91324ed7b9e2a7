/* The programs' entry on Windows (linked with -municode): takes the command
 * line as UTF-16, hands it to the portable main() as UTF-8, and makes the
 * console show UTF-8 output. C, because C lets the program call main. */
#include <stdlib.h>
#include <windows.h>

int main(int argc, char** argv);

int wmain(int argc, wchar_t** argv) {
  char** utf8 = (char**)calloc((size_t)argc + 1, sizeof(char*));
  if (!utf8) return 1;
  for (int i = 0; i < argc; ++i) {
    int n = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, NULL, 0, NULL, NULL);
    utf8[i] = (char*)malloc(n > 0 ? (size_t)n : 1);
    if (!utf8[i]) return 1;
    utf8[i][0] = '\0';
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, utf8[i], n, NULL, NULL);
  }
  SetConsoleOutputCP(CP_UTF8);
  /* No error dialogs of the system for a crash or a missing drive: a
   * scripted run must end, not wait for a click. */
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  return main(argc, utf8);
}
