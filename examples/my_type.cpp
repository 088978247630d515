/*
 * Sums and products of cents are computed in int and must fit it.
 */
#include "my_type.h"

Money::Money(int c) : cents(c) {}

Money& Money::operator+=(const Money& m) {
  cents += m.cents;
  return *this;
}

Money& Money::operator*=(int k) {
  cents *= k;
  return *this;
}
