/*
 * Routes the replaced forms of new and delete through one allocate and deallocate pair on malloc
 * and free, which update the shared tally only while a Watch has set watching.
 */
#include "allocation_watch.h"

#include <algorithm>
#include <cstdlib>
#include <new>

Tally tally;

namespace {

bool watching = false;
long fail_at = -1;

void* allocate(std::size_t size) {
  // Tested before the count goes up, so tally.allocations is the number of this request, from 0;
  // the default -1 never matches.
  if (watching && tally.allocations == fail_at) throw std::bad_alloc();
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  if (watching) {
    ++tally.allocations;
    tally.largest = std::max(tally.largest, size);
  }
  return p;
}

void deallocate(void* p) noexcept {
  if (watching && p != nullptr) ++tally.releases;
  std::free(p);
}

}  // namespace

Watch::Watch(long fail) {
  tally = {};
  fail_at = fail;
  watching = true;
}

Watch::~Watch() { watching = false; }

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { deallocate(p); }
void operator delete[](void* p) noexcept { deallocate(p); }
void operator delete(void* p, std::size_t) noexcept { deallocate(p); }
void operator delete[](void* p, std::size_t) noexcept { deallocate(p); }
