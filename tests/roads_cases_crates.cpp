#include "roads_cases.h"

namespace {

// Crate: full crates of four, known to this file alone.
struct Crate {
  int count;
  Crate& operator+=(int k) {
    count += k;
    return *this;
  }
};

}  // namespace

Stock unpacked(const Stock& s) {
  Crate crates{0};
  Stock r = s;
  while (r.items >= 4) {
    crates += 1;
    r -= Stock{4};
  }
  return r;
}
