# tests/support/freshtest.cmake -- helpers for tests that create named objects or start processes.
#
# tessel_fresh_test(NAME SOURCES... LIBS...): one GoogleTest program run in a fresh Wine prefix of
# its own.
include_guard(GLOBAL)
function(tessel_fresh_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} gtest gtest_main)
  add_test(NAME ${name}
           COMMAND ${TESSEL_WINEXEC} --template ${TESSEL_WINE_TEMPLATE} --fresh $<TARGET_FILE:${name}>)
endfunction()

# tessel_scripted_gui(TARGET): the scripted dialog program's answers and log, and the installation
# folder's place relative to TARGET, which runs tesselGUI.exe from there.
function(tessel_scripted_gui target)
  file(RELATIVE_PATH rel ${CMAKE_CURRENT_BINARY_DIR} ${TESSEL_INSTALL_DIR})
  target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/scriptedGui.cpp)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  target_compile_definitions(${target} PRIVATE TESSEL_INSTALL_REL="${rel}")
  add_dependencies(${target} tesselGUI)
endfunction()
