# cmake -DNM=<nm> -DFILES=<program>... -P stripped.cmake
# The programs carry no symbols: the target's nm finds none in them.
cmake_minimum_required(VERSION 3.25)
foreach(file IN LISTS FILES)
  execute_process(COMMAND "${NM}" "${file}" OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT "${out}${err}" MATCHES "no symbols")
    string(SUBSTRING "${out}${err}" 0 400 listed)
    message(FATAL_ERROR "${file} is not stripped; ${NM} lists, among others:\n${listed}")
  endif()
  message("${file}: no symbols")
endforeach()
