// Cases of the rules by which tools/roads names what a statement runs (tools/roads.mjs) that no
// example shows, each where the roads were once wrong; roads_cases.roads holds their roads,
// which g++ and clang++ build alike:
//   - a parameter passed by value in registers, which the function holds in its own frame: it
//     is that function's local, "a of operator-", not an object on the free store.

struct Stock {
  int items;
  Stock& operator-=(const Stock& s) {
    items -= s.items;
    return *this;
  }
  friend Stock operator-(Stock a, const Stock& b) {
    a -= b;
    return a;
  }
};

int main() {
  const Stock shelf{10};
  const Stock sold{3};
  const Stock left = shelf - sold;
  return left.items == 7 ? 0 : 1;
}
