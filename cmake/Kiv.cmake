# kiv_library(<target> [DEPS <targets>...])
#
# One static library per directory: every .cpp/.h directly in the current
# source directory (and in its src/ folder, if any) belongs to the library;
# every .cpp in tests/ builds one GoogleTest program, test_<target>, that
# links the library and the shared test main.
# With CORE_TESTS its test program runs under a QCoreApplication and links
# no widgets (kiv_testmain_core in place of kiv_testmain).
function(kiv_library target)
  cmake_parse_arguments(KL "CORE_TESTS" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc ${CMAKE_CURRENT_SOURCE_DIR}/*.ui)
  if(NOT _srcs)
    message(FATAL_ERROR "kiv_library(${target}): no sources in ${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  add_library(${target} STATIC ${_srcs})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${KL_DEPS})
  if(KL_CORE_TESTS)
    set(KIV_TEST_MAIN kiv_testmain_core)
  endif()
  kiv_tests(${target} ${KL_TEST_DEPS})
endfunction()

# kiv_forbid_widgets(<target>): fails the configure when the target, or any
# library it links (directly or through others), links Qt Widgets.
function(kiv_forbid_widgets target)
  set(_seen "")
  set(_todo ${target})
  while(_todo)
    list(POP_FRONT _todo _t)
    if(_t IN_LIST _seen)
      continue()
    endif()
    list(APPEND _seen ${_t})
    if(_t MATCHES "Qt6?::(Widgets|Gui|PrintSupport|Charts|OpenGLWidgets)>?$")
      message(FATAL_ERROR "${target} must not link Qt widgets, but reaches ${_t}")
    endif()
    if(TARGET ${_t})
      get_target_property(_aliased ${_t} ALIASED_TARGET)
      if(_aliased)
        list(APPEND _todo ${_aliased})
      endif()
      get_target_property(_type ${_t} TYPE)
      if(NOT _type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(_libs ${_t} LINK_LIBRARIES)
        if(_libs)
          list(APPEND _todo ${_libs})
        endif()
      endif()
      get_target_property(_ilibs ${_t} INTERFACE_LINK_LIBRARIES)
      if(_ilibs)
        list(APPEND _todo ${_ilibs})
      endif()
    endif()
  endwhile()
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
  if(NOT KIV_TEST_MAIN)
    set(KIV_TEST_MAIN kiv_testmain)
  endif()
  add_executable(test_${target} ${_tests})
  target_link_libraries(test_${target} PRIVATE ${target} ${KIV_TEST_MAIN} ${ARGN})
  kiv_test_groups(test_${target})
endfunction()

# Tests per run of a test program (see cmake/KivTestGroups.cmake); 1 runs
# each test in a process of its own.
set(KIV_TEST_GROUP 12 CACHE STRING "Tests of one suite run by one test process")
set(_kiv_groups_script ${CMAKE_CURRENT_LIST_DIR}/KivTestGroups.cmake)

# kiv_test_groups(<test target> [PREFIX <p>] [FILTER <gtest filter>]
#                 [ENVIRONMENT <env>...]): registers the program's tests with
# CTest when CTest runs, in groups of up to KIV_TEST_GROUP tests of one
# suite; a group is named <p><suite>#<n>, a test alone <p><suite>.<test>.
# A failing group's output names each failed test.
function(kiv_test_groups target)
  cmake_parse_arguments(TG "" "PREFIX;FILTER" "ENVIRONMENT" ${ARGN})
  if(NOT TG_ENVIRONMENT)
    set(TG_ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8")
  endif()
  string(MAKE_C_IDENTIFIER "${TG_PREFIX}" _id)
  set(_base ${CMAKE_CURRENT_BINARY_DIR}/${target}${_id})
  file(GENERATE OUTPUT ${_base}_include.cmake CONTENT
"set(EXE [=[$<TARGET_FILE:${target}>]=])
set(OUT [=[${_base}_tests.cmake]=])
set(WORKDIR [=[${CMAKE_CURRENT_BINARY_DIR}]=])
set(PREFIX [=[${TG_PREFIX}]=])
set(FILTER [=[${TG_FILTER}]=])
set(GROUP ${KIV_TEST_GROUP})
set(TIMEOUT 300)
set(ENVIRONMENT [=[${TG_ENVIRONMENT}]=])
set(LABELS [=[${target}]=])
if(EXISTS \"\${EXE}\")
  include([=[${_kiv_groups_script}]=])
  include(\"\${OUT}\")
else()
  add_test([=[${TG_PREFIX}${target}_NOT_BUILT]=] [=[${target}_NOT_BUILT]=])
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_base}_include.cmake)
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
