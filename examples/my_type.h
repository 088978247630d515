#pragma once

// Money: an amount in cents, a value type written the usual way, to be changed or replaced by a
// type of one's own (mytype.cpp runs its operators). It is copied and assigned member-wise by the
// implicit, trivial functions (the rule of zero), so a copy of it is no call.
//   - Its constructor is explicit: a number is no amount until it is made one, Money(250).
//   - += and *= are members, defined in my_type.cpp: they change the left operand and return it,
//     a reference, as += does for a built-in number.
//   - + and * are hidden friends, found only through their operands (argument-dependent lookup),
//     each written through its in-place operator on a copy r of its left operand.
//   - == is defaulted: it compares the members, here the one.
class Money {
  int cents;

 public:
  explicit Money(int c);

  Money& operator+=(const Money& m);
  Money& operator*=(int k);

  friend Money operator+(const Money& a, const Money& b) {
    Money r = a;
    r += b;
    return r;
  }
  friend Money operator*(const Money& a, int k) {
    Money r = a;
    r *= k;
    return r;
  }

  bool operator==(const Money& m) const = default;
};
