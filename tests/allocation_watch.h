#pragma once

// Counts the blocks that the code in a Watch's scope allocates and releases, and can make one of
// its allocations fail. allocation_watch.cpp replaces the global allocation functions to do it,
// so a test program that links it must not replace them itself.

#include <cstddef>

struct Tally {
  long allocations = 0;
  long releases = 0;
  std::size_t largest = 0;  // bytes of the largest block
};

// What the current Watch has seen so far, or the last one once it has ended.
extern Tally tally;

// Counts from its construction to its destruction, and throws std::bad_alloc in place of the
// allocation numbered `fail` (counted from 0), if given. One Watch at a time: a second one
// starts the tally afresh, and the first to end stops the counting.
class Watch {
 public:
  explicit Watch(long fail = -1);
  ~Watch();
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;
};
