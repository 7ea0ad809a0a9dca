// The commands of the tool: each group of commands lives in a file of its own and lists itself here.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "args.h"
#include "connection.h"

namespace cli {

struct Command {
  const char* name;
  const char* synopsis;                            // the arguments after the name
  const char* summary;                             // one line for the command list
  const char* details;                             // the rest of its --help, may be ""
  std::vector<std::string_view> options;           // options beyond the connection ones
  bool connects;                                   // opens the reader (and so takes --com, --tcp, --adr)
  int min_args, max_args;                          // positional arguments
  int (*run)(const Args& args, Connection& link);  // calls link.Connect() once its arguments are good
};

std::vector<Command> ScanCommands();
std::vector<Command> ReaderCommands();
std::vector<Command> Iso15693Commands();
std::vector<Command> UltralightCommands();
std::vector<Command> MifareCommands();
std::vector<Command> TypeBCommands();
std::vector<Command> SriCommands();
std::vector<Command> ApduCommands();
std::vector<Command> DesfireCommands();
std::vector<Command> NdefCommands();
std::vector<Command> TraceCommands();
std::vector<Command> ListCommands();
std::vector<Command> Ntag424Commands();
std::vector<Command> SunCommands();

// A number argument within [low, high]; on failure prints a usage error for the command naming
// `what` and returns nothing (the caller returns kExitUsage).
std::optional<int> NumberArg(const Args& args, const std::string& text, const char* what, long low,
                             long high);

}  // namespace cli
