/*
 * Allocates and frees one block through the library and compares a suite name, exiting with 1 or 2
 * when a check fails.
 */
#include <velsig/velsig.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

int main() {
  float* block = velsig::utility::Malloc_Float(1024);
  if (block == nullptr || reinterpret_cast<std::uintptr_t>(block) % 64 != 0) return 1;
  velsig::utility::Free(block);
  if (std::strcmp(velsig::test::MainTestModule::kSuiteName, "velsig") != 0) return 2;
  std::puts("consumer: linked against the installed velsig package");
  return 0;
}
