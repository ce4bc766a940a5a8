# Windows tests under Wine. A CTest fixture makes one Wine prefix per run (wine_prefix);
# each test runs its program in a copy of it (scripts/wine-test.sh), the whole test program
# as one Wine process: one process per test case would cost Wine's start-up each time.
set(KESTRIO_WINE_DIR ${CMAKE_BINARY_DIR}/wine CACHE INTERNAL "Wine prefixes of the tests")
set(KESTRIO_WINE_TEST ${PROJECT_SOURCE_DIR}/scripts/wine-test.sh CACHE INTERNAL "Wine test runner")

add_test(NAME wine_prefix COMMAND bash ${KESTRIO_WINE_TEST} prefix ${KESTRIO_WINE_DIR})
set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 300 LABELS windows)

# kestrio_add_wine_test(<name> <target> [DISPLAY] [UNMANAGED]): runs the target's program
# under Wine, on a private X display with DISPLAY; with UNMANAGED Wine keeps its windows
# from the window manager (see scripts/wine-test.sh).
function(kestrio_add_wine_test name target)
  set(mode run)
  if("DISPLAY" IN_LIST ARGN)
    set(mode run-x)
  endif()
  set(unmanaged 0)
  if("UNMANAGED" IN_LIST ARGN)
    set(unmanaged 1)
  endif()
  add_test(NAME ${name}
    COMMAND bash ${KESTRIO_WINE_TEST} ${mode} ${KESTRIO_WINE_DIR} ${name} $<TARGET_FILE:${target}>)
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine_prefix TIMEOUT 300 LABELS windows
    ENVIRONMENT KESTRIO_WINE_UNMANAGED=${unmanaged})
endfunction()

file(GLOB KESTRIO_WIN32_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
add_executable(kestrio_win32_unit_tests ${KESTRIO_WIN32_TEST_SOURCES})
target_link_libraries(kestrio_win32_unit_tests PRIVATE kestrio_win32 GTest::gtest GTest::gtest_main)
kestrio_add_wine_test(windows_backend kestrio_win32_unit_tests DISPLAY)

set(KESTRIO_CONFORMANCE_DIR ${PROJECT_SOURCE_DIR}/tests/conformance)
add_executable(kestrio_win32_conformance_tests
  ${KESTRIO_CONFORMANCE_DIR}/PlatformConformanceTest.cpp
  ${KESTRIO_CONFORMANCE_DIR}/ForeignWin32.cpp)
target_include_directories(kestrio_win32_conformance_tests PRIVATE ${KESTRIO_CONFORMANCE_DIR})
target_link_libraries(kestrio_win32_conformance_tests PRIVATE kestrio_win32 kestrio_sim GTest::gtest)
kestrio_add_wine_test(windows_conformance kestrio_win32_conformance_tests DISPLAY UNMANAGED)
