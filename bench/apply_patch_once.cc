// Applies one patch to one installation folder and prints how long the
// application took in milliseconds: the timed side of bench/apply-vs-dd.
//   apply_patch_once PATCH INSTALL_DIR
#include <chrono>
#include <cstdio>

#include "pack/apply_patch.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: apply_patch_once PATCH INSTALL_DIR\n");
    return 2;
  }
  pack::ApplyContext context;
  auto start = std::chrono::steady_clock::now();
  bool applied = pack::ApplyPatch(argv[1], argv[2], context);
  auto elapsed = std::chrono::steady_clock::now() - start;
  std::printf("%.1f\n", std::chrono::duration<double, std::milli>(elapsed).count());
  return applied ? 0 : 1;
}
