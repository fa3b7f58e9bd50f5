#include "alloc_counter.h"

#include <cstddef>

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);
}

namespace {
thread_local bool counting = false;
thread_local std::size_t calls = 0;
}  // namespace

// Interposed for the whole process, FluidSynth and GLib included.
extern "C" void* malloc(std::size_t size) {
  if (counting) ++calls;
  return __libc_malloc(size);
}
extern "C" void* calloc(std::size_t n, std::size_t size) {
  if (counting) ++calls;
  return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, std::size_t size) {
  if (counting) ++calls;
  return __libc_realloc(p, size);
}
extern "C" void free(void* p) {
  if (counting && p != nullptr) ++calls;
  __libc_free(p);
}

namespace quellwyn::accompaniment::testing {

void BeginCountingAllocations() {
  calls = 0;
  counting = true;
}

std::size_t EndCountingAllocations() {
  counting = false;
  return calls;
}

}  // namespace quellwyn::accompaniment::testing
