# tests/support/freshtest.cmake -- tessel_fresh_test(NAME SOURCES... LIBS...): one GoogleTest program
# run in a fresh Wine prefix of its own, for tests that create named objects or start processes.
include_guard(GLOBAL)
function(tessel_fresh_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} gtest gtest_main)
  add_test(NAME ${name}
           COMMAND ${TESSEL_WINEXEC} --template ${TESSEL_WINE_TEMPLATE} --fresh $<TARGET_FILE:${name}>)
endfunction()
