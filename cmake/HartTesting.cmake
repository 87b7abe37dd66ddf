# hart_add_test(name SOURCES ... LIBS ...)
# Builds a GoogleTest executable into <build>/tests and registers it with ctest. Called only
# where HART_TESTS is on (see the top-level CMakeLists.txt).
# Tests run with the Russian locale pinned and the offscreen Qt platform, so no display is needed.
function(hart_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${HART_TEST_DIR})
  target_compile_definitions(${name} PRIVATE
    HART_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    HART_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LANG=ru_RU.UTF-8;LC_ALL=ru_RU.UTF-8;ASAN_OPTIONS=detect_leaks=0")
endfunction()
