find_package(GTest REQUIRED)

# tovanix_add_test(name SOURCES a.cpp b.cpp [LIBS extra] [LAB])
# LAB tests build network namespaces: they need root and run one at a time.
function(tovanix_add_test name)
  cmake_parse_arguments(T "LAB" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE tovanix_core GTest::gtest GTest::gtest_main GTest::gmock ${T_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  tovanix_set_warnings(${name})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT
    "TOVANIX_BIN_DIR=${CMAKE_RUNTIME_OUTPUT_DIRECTORY};TOVANIX_SOURCE_DIR=${PROJECT_SOURCE_DIR};QT_QPA_PLATFORM=offscreen")
  if(T_LAB)
    set_tests_properties(${name} PROPERTIES LABELS lab RUN_SERIAL TRUE TIMEOUT 900)
  else()
    set_tests_properties(${name} PROPERTIES LABELS unit TIMEOUT 300)
  endif()
endfunction()
