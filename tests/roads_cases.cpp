// Cases of the rules by which tools/roads names what a statement runs (tools/roads.mjs) that no
// example shows, each where the roads were once wrong; roads_cases.roads holds their roads,
// which g++ and clang++ build alike:
//   - a parameter passed by value in registers, which the function holds in its own frame: it
//     is that function's local, "a of operator-", not an object on the free store;
//   - a lambda, in main and in a member of a type, whose call is none of the program's types'
//     (g++ and clang++ named it each in its own way, and traced it): the operators it runs show
//     in its caller's place, and its locals are "of lambda";
//   - an enumeration of main's, taken by reference, which is main's local "l" and not a
//     temporary, and by value, which shows by its enumerator;
//   - a type declared in a source that main does not include (roads_cases_crates.cpp), which is
//     none of the program's own: its calls do not show, those of Stock under them do.

#include "roads_cases.h"

enum class Light { red, amber, green };

Light& operator++(Light& l) {
  l = l == Light::green ? Light::red : static_cast<Light>(static_cast<int>(l) + 1);
  return l;
}
bool operator<(Light a, Light b) { return static_cast<int>(a) < static_cast<int>(b); }

int main() {
  const Stock shelf{10};
  const Stock sold{3};
  const Stock left = shelf - sold;
  const auto twice = [](const Stock& s) {
    Stock r = s;
    r -= Stock{-s.items};
    return r;
  };
  const Stock more = twice(left);
  const Stock less = more.halved();
  const Stock loose = unpacked(left);
  Light l = Light::red;
  ++l;
  const bool later = Light::red < l;
  return less.items == 7 && loose.items == 3 && later ? 0 : 1;
}
