#include <io.h>

#include <cstdio>

#include "../progress.h"

namespace cli {

bool StderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

}  // namespace cli
