// One line per message on standard error (the journal under systemd). Never a key or a password.
#pragma once

#include <string>

namespace vorlexd {
void Log(const std::string& line);
}
