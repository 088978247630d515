#pragma once

// Stock, the type of roads_cases.cpp that roads_cases_crates.cpp takes too.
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
  Stock halved() const {
    const auto half = [](const Stock& s) { return Stock{s.items / 2}; };
    return half(*this) - Stock{0};
  }
};

// The stock left once it is packed in crates of four (roads_cases_crates.cpp).
Stock unpacked(const Stock& s);
