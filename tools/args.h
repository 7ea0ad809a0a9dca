// The command line: a command word, its positional arguments and --options anywhere among them.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

struct Args {
  Args() = default;
  Args(const Args&) = delete;
  Args& operator=(const Args&) = delete;
  ~Args();  // wipes the values of secret options

  std::string command;                                      // empty when none was given
  std::vector<std::string> positional;                      // after the command, in order
  std::map<std::string, std::string, std::less<>> options;  // name ("--com") -> value ("" for flags)
  bool help = false;                                        // --help or -h

  bool Has(std::string_view name) const { return options.find(name) != options.end(); }
  const std::string* Value(std::string_view name) const {
    auto it = options.find(name);
    return it == options.end() ? nullptr : &it->second;
  }
};

// Parses argv into out. Options may come before or after the command, as "--name value" or
// "--name=value". The text of a secret option's value (--key, --aes-key, --3k3des-key) is wiped
// from argv once copied, so that it does not stay readable in the process's command line.
// Returns "" or what is wrong; a message never contains a secret value.
std::string ParseArgs(int argc, char** argv, Args& out);

}  // namespace cli
