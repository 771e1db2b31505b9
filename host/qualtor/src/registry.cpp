/*
 * Keeps named test module factories in one shared list. The functions that take a name reject null
 * before they lock the list's mutex and search it linearly. Registration refuses a name already
 * present, so a name has at most one entry, and listing follows registration order.
 */
#include <qualtor/registry.h>

#include <algorithm>
#include <mutex>
#include <utility>

namespace qualtor {
namespace {

struct Registry {
  std::mutex mutex;
  std::vector<std::pair<std::string, TestModuleFactory>> factories;

  // The caller must hold the mutex and keep it while using the iterator, which a change to the
  // list can invalidate.
  auto Find(char const* name) {
    return std::find_if(factories.begin(), factories.end(), [&](auto const& entry) { return entry.first == name; });
  }
};

Registry& TheRegistry() {
  // Built on the first call, so static initialisers elsewhere can register in any order.
  static Registry registry;
  return registry;
}

}  // namespace

bool RegisterTestModule(char const* name, TestModuleFactory factory) {
  if (name == nullptr || *name == '\0' || factory == nullptr) return false;
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  if (registry.Find(name) != registry.factories.end()) return false;
  registry.factories.emplace_back(name, factory);
  return true;
}

bool UnregisterTestModule(char const* name, TestModuleFactory factory) {
  if (name == nullptr || factory == nullptr) return false;
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto const found = registry.Find(name);
  // The factory must match too, so a module refused as a duplicate cannot remove the entry holding
  // its name.
  if (found == registry.factories.end() || found->second != factory) return false;
  registry.factories.erase(found);
  return true;
}

bool IsTestModuleRegistered(char const* name) {
  if (name == nullptr) return false;
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  return registry.Find(name) != registry.factories.end();
}

std::vector<std::string> RegisteredTestModules() {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  std::vector<std::string> names;
  for (auto const& entry : registry.factories) names.push_back(entry.first);
  return names;
}

bool CreateTestModule(char const* name, TestModule& module) {
  if (name == nullptr) return false;
  TestModuleFactory factory = nullptr;
  {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto found = registry.Find(name);
    if (found == registry.factories.end()) return false;
    factory = found->second;
  }
  // Called after the lock is released: a factory that used the registry would otherwise deadlock
  // on the non-recursive mutex.
  module = factory();
  return true;
}

}  // namespace qualtor
