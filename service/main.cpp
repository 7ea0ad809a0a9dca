// vorlexd: runs a site's readers, publishes their card events on MQTT and takes commands back.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "config.h"
#include "key_files.h"
#include "log.h"
#include "service.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: vorlexd --config FILE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string config_path;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--config" && i + 1 < argc)
      config_path = argv[++i];
    else if (a.rfind("--config=", 0) == 0)
      config_path = a.substr(9);
    else
      return Usage();
  }
  if (config_path.empty()) return Usage();

  // Signals are taken by sigwait below; every thread started after this inherits the mask.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  try {
    vorlexd::Config config = vorlexd::LoadConfig(config_path);
    vorlexd::KeyStore keys = vorlexd::KeyStore::Load(config.key_files);
    std::string password;
    if (!config.broker.password_file.empty()) {
      password = vorlexd::ReadSecretFile(config.broker.password_file, "broker password");
      while (!password.empty() && (password.back() == '\n' || password.back() == '\r')) password.pop_back();
    }
    vorlexd::Service service(std::move(config), std::move(keys), std::move(password));
    service.Start();
    for (;;) {
      int sig = 0;
      sigwait(&signals, &sig);
      if (sig == SIGHUP) {
        service.Reload();
        continue;
      }
      vorlexd::Log(std::string("ending on ") + strsignal(sig));
      break;
    }
    service.Stop();
  } catch (const vorlexd::ConfigError& e) {
    std::fprintf(stderr, "vorlexd: %s\n", e.what());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vorlexd: %s\n", e.what());
    return 1;
  }
  return 0;
}
