# Included by lintian.cmake and deb-install.cmake: `debs`, the one .deb that the glob DEB finds,
# which cpack made; where it finds none or more than one, the test fails, saying so.
file(GLOB debs "${DEB}")
list(LENGTH debs count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one ${DEB}, found ${count}: make the packages first (cpack)")
endif()
