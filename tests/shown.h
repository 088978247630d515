#pragma once

#include <gtest/gtest.h>

#include <string>

// What value.show(caption) prints, caption line and all, for a Point or a Matrix.
template <class Shown>
std::string shown(const Shown& value, const char* caption = "") {
  testing::internal::CaptureStdout();
  value.show(reinterpret_cast<const unsigned char*>(caption));
  return testing::internal::GetCapturedStdout();
}
