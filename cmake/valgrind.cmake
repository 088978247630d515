# Included by the test folders: valgrind_command, the command line under which a test runs a
# program with valgrind, any error or leak failing it with status 99; empty where valgrind is not
# found or cannot run the build's programs beside it (a cross build, or the sanitizers, which
# valgrind cannot run beside).
set(valgrind_command "")
if(NOT CMAKE_CROSSCOMPILING AND NOT OPDEMO_SANITIZE)
  find_program(VALGRIND_EXECUTABLE valgrind)
  if(VALGRIND_EXECUTABLE)
    set(valgrind_command ${VALGRIND_EXECUTABLE} -q --leak-check=full --show-leak-kinds=all
        --errors-for-leak-kinds=all --error-exitcode=99)
  else()
    message(STATUS "valgrind not found (Debian: valgrind): the tests under it are left out")
  endif()
endif()
