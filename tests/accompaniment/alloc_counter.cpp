// SPDX-License-Identifier: GPL-3.0-or-later
#include "alloc_counter.h"

#include <cstddef>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUELLWYN_SANITIZER_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUELLWYN_SANITIZER_ALLOCATOR 1
#endif

#ifdef QUELLWYN_SANITIZER_ALLOCATOR
#include <sanitizer/allocator_interface.h>
#endif

namespace {
thread_local bool counting = false;
thread_local std::size_t calls = 0;
}  // namespace

#ifdef QUELLWYN_SANITIZER_ALLOCATOR

// A sanitizer owns the allocator and the malloc symbols, so replacing them would hand its chunks to
// glibc. Its hooks see every allocation and release instead, operator new and delete included.
namespace {
void CountMalloc(const volatile void*, std::size_t) {
  if (counting) ++calls;
}
void CountFree(const volatile void*) {
  if (counting) ++calls;
}
[[maybe_unused]] const int hooks_installed =
    __sanitizer_install_malloc_and_free_hooks(CountMalloc, CountFree);
}  // namespace

#else

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);
}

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

#endif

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
