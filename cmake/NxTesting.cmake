include(GoogleTest)

function(nx_test_environment target)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/test_environment.cpp)
  target_compile_definitions(${target} PRIVATE
    NX_TEST_PROGRAM_DIR="${NX_PROGRAM_DIR}" NX_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endfunction()

# nx_add_gtest(<name> SOURCES <files...> LIBS <targets...>)
# A GoogleTest executable whose cases CTest lists one by one. Tests run from the program
# folder; tests/test_environment.cpp makes them headless and tells them where things are.
function(nx_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  nx_test_environment(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} WORKING_DIRECTORY ${NX_PROGRAM_DIR} DISCOVERY_MODE PRE_TEST)
endfunction()

# nx_add_qtest(<name> SOURCES <files...> LIBS <targets...>)
# A Qt Test executable (windows, offscreen platform) whose test functions CTest lists one
# by one as <name>.<function>, each run alone (`<name> <function>`), so they run in
# parallel and a failure is named. As gtest_discover_tests does in PRE_TEST mode, the
# functions are asked from the built executable when CTest starts, again only after it
# was rebuilt.
function(nx_add_qtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  nx_test_environment(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} Qt6::Test)

  set(list_script ${CMAKE_SOURCE_DIR}/cmake/NxQtTestList.cmake)
  set(tests_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_tests.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT "\
set(exe [==[$<TARGET_FILE:${name}>]==])
set(tests_file [==[${tests_file}]==])
if(EXISTS \"\${exe}\")
  if(NOT EXISTS \"\${tests_file}\" OR \"\${exe}\" IS_NEWER_THAN \"\${tests_file}\"
     OR [==[${list_script}]==] IS_NEWER_THAN \"\${tests_file}\")
    include([==[${list_script}]==])
    nx_qtest_list(EXECUTABLE \"\${exe}\" PREFIX ${name} WORKING_DIRECTORY [==[${NX_PROGRAM_DIR}]==]
      OUTPUT \"\${tests_file}\")
  endif()
  include(\"\${tests_file}\")
else()
  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
