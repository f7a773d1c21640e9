find_package(GTest REQUIRED)

# tovanix_add_test(name SOURCES a.cpp b.cpp [LIBS layers and helpers it uses] [LAB])
# LAB tests build network namespaces: they need root and run one at a time. Their main() exits 77
# when tests were skipped (not root), which ctest reports as skipped, never as passed.
function(tovanix_add_test name)
  cmake_parse_arguments(T "LAB" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_LAB)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/lab/lab_main.cpp)
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock ${T_LIBS})
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock ${T_LIBS})
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  tovanix_set_warnings(${name})
  add_test(NAME ${name} COMMAND ${name})
  # A change journal of the test's own: no test writes to the user's or to another test's.
  set_tests_properties(${name} PROPERTIES ENVIRONMENT
    "TOVANIX_BIN_DIR=${CMAKE_RUNTIME_OUTPUT_DIRECTORY};TOVANIX_SOURCE_DIR=${PROJECT_SOURCE_DIR};QT_QPA_PLATFORM=offscreen;XDG_STATE_HOME=${CMAKE_BINARY_DIR}/test-state/${name}")
  if(T_LAB)
    set_tests_properties(${name} PROPERTIES LABELS lab RUN_SERIAL TRUE TIMEOUT 900 SKIP_RETURN_CODE 77)
  else()
    set_tests_properties(${name} PROPERTIES LABELS unit TIMEOUT 300)
  endif()
endfunction()
