#include <unistd.h>

#include "../progress.h"

namespace cli {

bool StderrIsTerminal() { return isatty(STDERR_FILENO) != 0; }

}  // namespace cli
