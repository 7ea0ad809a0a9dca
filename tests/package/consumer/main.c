/* A C89 program using the library as an outside project does: it opens COM1 (the emulator),
 * reads the reader information and prints it with the library's version and texts. */
#include <stdio.h>
#include <string.h>
#include <vorlex.h>

int main(void) {
  unsigned char adr = 0xFF, w1[2], info, w2[2], scan;
  int handle = -1, result;
  char why[128];

  if (strcmp(GetLibraryVersion(), "1.0.0") != 0) {
    printf("version %s\n", GetLibraryVersion());
    return 1;
  }
  result = OpenComPort(1, &adr, &handle);
  if (result != RESULT_OK) {
    GetLastSystemError(1, why, (int)sizeof why);
    printf("open: %s (%s)\n", GetResultText(result), why);
    return 1;
  }
  result = GetReaderInformation(&adr, w1, &info, w2, &scan, 1);
  printf("vorlex %s: reader type 0x%02X, %s\n", GetLibraryVersion(), info, GetResultText(result));
  CloseSpecComPort(1);
  return result == RESULT_OK ? 0 : 1;
}
