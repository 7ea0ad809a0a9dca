#include "args.h"

#include <cstring>

#include "secret.h"

namespace cli {

namespace {

struct OptionInfo {
  std::string_view name;
  bool takes_value;
  bool secret;
};

// Every option of every command; each command says which of them it takes.
constexpr OptionInfo kOptions[] = {
    {"--com", true, false},         {"--tcp", true, false},
    {"--adr", true, false},         {"--size", true, false},
    {"--key", true, true},          {"--key-b", false, false},
    {"--uid", true, false},         {"--json", false, false},
    {"--wire-order", false, false}, {"--write-trailers", false, false},
    {"--interval", true, false},    {"--count", true, false},
    {"--pcapng", true, false},      {"--port", true, false},
    {"--offset", true, false},      {"--length", true, false},
    {"--key-no", true, false},      {"--uri", true, false},
    {"--text", true, false},        {"--lang", true, false},
    {"--aes-key", true, true},      {"--3k3des-key", true, true},
    {"--comm", true, false},        {"--families", true, false},
};

const OptionInfo* FindOption(std::string_view name) {
  for (const OptionInfo& o : kOptions)
    if (o.name == name) return &o;
  return nullptr;
}

bool IsSecret(std::string_view name) {
  const OptionInfo* o = FindOption(name);
  return o != nullptr && o->secret;
}

void WipeArgument(char* arg, std::size_t from) {
  const std::size_t n = std::strlen(arg);
  if (from < n) Wipe(arg + from, n - from);
}

}  // namespace

Args::~Args() {
  for (auto& [name, value] : options)
    if (IsSecret(name)) Wipe(value);
}

std::string ParseArgs(int argc, char** argv, Args& out) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      out.help = true;
      continue;
    }
    if (arg.size() < 2 || arg.substr(0, 2) != "--") {
      if (out.command.empty())
        out.command = arg;
      else
        out.positional.emplace_back(arg);
      continue;
    }
    const std::size_t eq = arg.find('=');
    const std::string_view name = arg.substr(0, eq);
    const OptionInfo* option = FindOption(name);
    if (option == nullptr) return "unknown option " + std::string(name);
    if (out.Has(name)) return std::string(name) + " given twice";
    std::string value;
    if (option->takes_value) {
      if (eq != std::string_view::npos) {
        value = arg.substr(eq + 1);
        if (option->secret) WipeArgument(argv[i], eq + 1);
      } else {
        if (i + 1 >= argc) return std::string(name) + " needs a value";
        value = argv[++i];
        if (option->secret) WipeArgument(argv[i], 0);
      }
    } else if (eq != std::string_view::npos) {
      return std::string(name) + " takes no value";
    }
    out.options.emplace(std::string(name), std::move(value));
  }
  return "";
}

}  // namespace cli
