// vorlex: the reader at a terminal. One command per run: it opens the connection, probes the
// reader, runs the command and closes the connection again.
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "args.h"
#include "commands.h"
#include "connection.h"
#include "output.h"
#include "result.h"
#include "vorlex.h"

namespace {

using cli::Command;

std::vector<Command> AllCommands() {
  std::vector<Command> all;
  for (auto group :
       {cli::ScanCommands, cli::ReaderCommands, cli::Iso15693Commands, cli::UltralightCommands,
        cli::MifareCommands, cli::TypeBCommands, cli::SriCommands, cli::ApduCommands, cli::DesfireCommands,
        cli::Ntag424Commands, cli::SunCommands, cli::NdefCommands, cli::TraceCommands, cli::ListCommands})
    for (Command& c : group()) all.push_back(std::move(c));
  return all;
}

constexpr const char* kConnectionHelp =
    "Connection:\n"
    "  --com N          the serial reader on COMn, 1-255 (default 1): the device named by the\n"
    "                   environment variable VORLEX_COM<n>, else /dev/ttyS<n-1>\n"
    "  --device PATH    the serial reader on that device instead (/dev/ttyUSB0, a name under\n"
    "                   /dev/serial/by-id, \\\\.\\COM7); 'vorlex list' shows the readers there are\n"
    "  --tcp HOST:PORT  a networked reader instead (an IPv4 address or a host name)\n"
    "  --adr 0xNN       address this reader instead of the one that answered the probe\n"
    "  --trace FILE     append every frame of the run to FILE (keys masked), as the trace log does\n";

constexpr const char* kExitHelp =
    "Output: --json prints one JSON object a line (a card, a tag, an event, a result or an error).\n"
    "Exit status: 0 done; 1 the reader or a card refused, or the library failed (the result is named);\n"
    "2 bad usage; 3 the connection could not be opened.\n";

void PrintUsage(const std::vector<Command>& commands) {
  std::printf(
      "usage: vorlex COMMAND [ARGUMENTS] [--com N | --device PATH | --tcp HOST:PORT] [--adr 0xNN]\n"
      "                [--trace FILE] [--json]\n       vorlex --version\n\n");
  std::printf("Drives a 13.56 MHz RFID reader through the vorlex library.\n\nCommands:\n");
  for (const Command& c : commands) std::printf("  %-15s %s\n", c.name, c.summary);
  std::printf("\n%s\n%s'vorlex COMMAND --help' tells more about a command.\n", kConnectionHelp, kExitHelp);
}

void PrintCommandHelp(const Command& c) {
  std::string summary = c.summary;
  summary[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(summary[0])));
  std::printf("usage: vorlex %s%s%s%s\n\n%s.\n", c.name, *c.synopsis ? " " : "", c.synopsis,
              c.connects ? " [--com N | --device PATH | --tcp HOST:PORT] [--adr 0xNN] [--trace FILE]" : "",
              summary.c_str());
  if (*c.details) std::printf("\n%s\n", c.details);
  if (c.connects) std::printf("\n%s", kConnectionHelp);
  std::printf("\n%s", kExitHelp);
}

const Command* Find(const std::vector<Command>& commands, const std::string& name) {
  for (const Command& c : commands)
    if (name == c.name) return &c;
  return nullptr;
}

// Options the command does not take, and the count of its arguments.
std::string CheckUsage(const Command& c, const cli::Args& args) {
  for (const auto& [name, value] : args.options) {
    const bool connection =
        name == "--com" || name == "--tcp" || name == "--adr" || name == "--device" || name == "--trace";
    bool taken = (connection && c.connects) || name == "--json";
    for (std::string_view o : c.options) taken = taken || o == name;
    if (!taken) return std::string(c.name) + " takes no " + name;
  }
  const int n = static_cast<int>(args.positional.size());
  const std::string form = std::string("vorlex ") + c.name + (*c.synopsis ? " " : "") + c.synopsis;
  if (n < c.min_args) return "too few arguments: " + form;
  if (n > c.max_args) return "too many arguments: " + form;
  return "";
}

// The tool's version is the header's it was built with; the library's is the one loaded.
int PrintVersion(const cli::Args& args) {
  const std::string tool = std::to_string(VORLEX_VERSION_MAJOR) + "." + std::to_string(VORLEX_VERSION_MINOR) +
                           "." + std::to_string(VORLEX_VERSION_PATCH);
  if (args.Has("--json")) {
    cli::SetJsonOutput(true, "version");
    cli::Emit(cli::Record().Str("version", tool).Str("library", GetLibraryVersion()), "");
  } else {
    std::printf("vorlex %s (library %s)\n", tool.c_str(), GetLibraryVersion());
  }
  return cli::kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<Command> commands = AllCommands();
  cli::Args args;
  const std::string error = cli::ParseArgs(argc, argv, args);
  const Command* command = Find(commands, args.command);
  if (command == nullptr && !args.positional.empty()) {  // "desfire read" for "desfire-read"
    if (const Command* spaced = Find(commands, args.command + "-" + args.positional.front())) {
      command = spaced;
      args.command = spaced->name;
      args.positional.erase(args.positional.begin());
    }
  }
  if (!error.empty()) return cli::UsageError(command != nullptr ? args.command : "", error);
  if (args.Has("--version")) return PrintVersion(args);

  if (args.command.empty() || args.command == "help") {
    if (!args.positional.empty()) command = Find(commands, args.positional[0]);
    if (command == nullptr && args.positional.size() == 2)
      command = Find(commands, args.positional[0] + "-" + args.positional[1]);
    if (command != nullptr) {
      PrintCommandHelp(*command);
      return cli::kExitOk;
    }
    if (!args.positional.empty()) return cli::UsageError("", "unknown command " + args.positional[0]);
    if (!args.help && args.command.empty()) return cli::UsageError("", "no command given");
    PrintUsage(commands);
    return cli::kExitOk;
  }
  if (command == nullptr) return cli::UsageError("", "unknown command " + args.command);
  if (args.help) {
    PrintCommandHelp(*command);
    return cli::kExitOk;
  }
  if (const std::string usage = CheckUsage(*command, args); !usage.empty())
    return cli::UsageError(args.command, usage);

  cli::SetJsonOutput(args.Has("--json"), args.command);
  cli::Target target;
  if (command->connects) {
    if (const std::string bad = cli::ParseTarget(args, target); !bad.empty())
      return cli::UsageError(args.command, bad);
  }
  cli::Connection link(target);
  return command->run(args, link);
}
