/*
 * Keeps process-wide lists of card kinds and family factories behind one mutex. Registration
 * replaces an existing entry in place or appends a new one. The getters hand out copies, so a
 * caller can run the factories without holding the lock.
 */
#include "core/registry.h"

#include <algorithm>
#include <mutex>

namespace vorlex::sim {
namespace {

struct Registry {
  std::mutex mutex;  // guards both lists
  std::vector<CardKind> kinds;
  std::vector<std::pair<Mode, std::function<std::unique_ptr<Family>()>>> families;
};

Registry& TheRegistry() {
  // Built on first use, so registration works however early it comes; C++ makes that first
  // construction thread-safe.
  static Registry registry;
  return registry;
}

}  // namespace

void RegisterCardKind(std::string kind, std::function<void(Reader&, const nlohmann::json&)> add_card,
                      nlohmann::json default_cards) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  CardKind entry{std::move(kind), std::move(add_card), std::move(default_cards)};
  // The search compares entry.kind because kind has been moved from. Registering A, B, then A
  // again leaves the order A, B.
  auto it =
      std::find_if(r.kinds.begin(), r.kinds.end(), [&](const CardKind& k) { return k.kind == entry.kind; });
  if (it != r.kinds.end())
    *it = std::move(entry);
  else
    r.kinds.push_back(std::move(entry));
}

void RegisterFamily(Mode mode, std::function<std::unique_ptr<Family>()> make) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  auto it =
      std::find_if(r.families.begin(), r.families.end(), [&](const auto& f) { return f.first == mode; });
  if (it != r.families.end())
    it->second = std::move(make);
  else
    r.families.emplace_back(mode, std::move(make));
}

std::vector<CardKind> CardKinds() {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  return r.kinds;
}

std::vector<std::pair<Mode, std::function<std::unique_ptr<Family>()>>> Families() {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  return r.families;
}

}  // namespace vorlex::sim
