#include <cstdio>

#include "common/build_settings.h"

int main() {
  std::printf("Velutrin %.*s (build %.*s)\n", static_cast<int>(velutrin::build::version.size()),
              velutrin::build::version.data(), static_cast<int>(velutrin::build::build_number.size()),
              velutrin::build::build_number.data());
  return 0;
}
