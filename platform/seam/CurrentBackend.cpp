#include <cstdio>
#include <cstdlib>

#include "Backend.h"

namespace {
Backend* installedBackend = nullptr;
}  // namespace

Backend& CurrentBackend() {
  if (!installedBackend) {
    // Nothing can be shown, drawn or measured without one: a program that
    // forgot to install its toolkit is stopped at its first request.
    std::fputs("no toolkit backend is installed: the program must install one before it uses the framework\n",
               stderr);
    std::abort();
  }
  return *installedBackend;
}

void InstallBackend(Backend* backend) { installedBackend = backend; }
