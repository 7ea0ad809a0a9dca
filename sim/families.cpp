#include "families.h"

#include <mutex>

namespace vorlex::sim {

void RegisterFamilies() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterIso15693();
    RegisterIso14443A();
    RegisterIso14443B();
    RegisterIso14443_4();
    RegisterDesfire();
    RegisterNtag424();
  });
}

}  // namespace vorlex::sim
