// mytype: a type of one's own and its operators, written from the start: Money, declared in
// my_type.h, its constructor and in-place operators defined in my_type.cpp, and this main, which
// runs each of its operators once. Change any of the three, or put a type of your own in their
// place, build them as examples/experiments.sh does and run the program under tools/roads: each
// statement's road shows the functions it ran, and its afterwards line the values it left. It
// prints nothing.

#include "my_type.h"

int main() {
  const Money price(250);
  const Money tip(50);
  Money bill = price + tip;  // operator+(price, tip), which runs += on its copy
  bill += tip;               // bill.operator+=(tip)
  const Money for_two = bill * 2;
  const bool even = for_two == Money(700);  // the defaulted ==
  return even ? 0 : 1;
}
