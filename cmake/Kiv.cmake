# kiv_library(<target> [DEPS <targets>...])
#
# One static library per directory: every .cpp/.h directly in the current
# source directory (and in its src/ folder, if any) belongs to the library;
# every .cpp in tests/ builds one GoogleTest program, test_<target>, that
# links the library and the shared test main.
function(kiv_library target)
  cmake_parse_arguments(KL "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc ${CMAKE_CURRENT_SOURCE_DIR}/*.ui)
  if(NOT _srcs)
    message(FATAL_ERROR "kiv_library(${target}): no sources in ${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  add_library(${target} STATIC ${_srcs})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${KL_DEPS})
  kiv_tests(${target} ${KL_TEST_DEPS})
endfunction()

# kiv_tests(<target> [extra deps...]): the GoogleTest program of a library.
function(kiv_tests target)
  if(NOT KIV_TESTS)
    return()
  endif()
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp
                                     ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.h
                                     ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.qrc)
  if(NOT _tests)
    return()
  endif()
  add_executable(test_${target} ${_tests})
  target_link_libraries(test_${target} PRIVATE ${target} kiv_testmain ${ARGN})
  gtest_discover_tests(test_${target}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8"
                 TIMEOUT 300)
endfunction()

# kiv_test_path(<test target> <function> <path>): hands a test program a path
# of the build (a target's file, a folder) through a generated source file
# that defines `const char* <function>()`, not through its compile commands,
# so that its objects compile alike in every checkout (and hit the cache).
function(kiv_test_path target name value)
  set(_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_${name}.cpp)
  file(GENERATE OUTPUT ${_file}
       CONTENT "const char* ${name}();\nconst char* ${name}()\n{\n    return \"${value}\";\n}\n")
  target_sources(${target} PRIVATE ${_file})
endfunction()
