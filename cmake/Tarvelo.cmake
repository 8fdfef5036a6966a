# Shared build settings and helpers for the Tarvelo libraries, tests and benchmarks.

add_library(tarvelo_options INTERFACE)
target_compile_options(tarvelo_options INTERFACE -Wall -Wextra -Wpedantic)
if(TARVELO_WERROR)
  target_compile_options(tarvelo_options INTERFACE -Werror)
endif()
if(TARVELO_SANITIZE)
  target_compile_options(tarvelo_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(tarvelo_options INTERFACE -fsanitize=address,undefined)
endif()
target_compile_definitions(tarvelo_options INTERFACE QT_NO_KEYWORDS)

# tarvelo_add_library(Name LINKS... QT... PRIVATE_LINKS... PRIVATE_QT...)
# Sources are taken from src/ of the library's folder; public headers live in include/Name/.
# LINKS and QT are what the public headers need and reach every consumer;
# PRIVATE_LINKS and PRIVATE_QT are used by the sources alone.
function(tarvelo_add_library name)
  cmake_parse_arguments(ARG "" "" "LINKS;QT;PRIVATE_LINKS;PRIVATE_QT" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/src/*.h
    ${CMAKE_CURRENT_SOURCE_DIR}/include/${name}/*.h)
  file(GLOB resources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/resources/*.qrc)
  add_library(${name} STATIC ${sources} ${resources})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  set(qtlibs)
  foreach(component ${ARG_QT})
    list(APPEND qtlibs Qt6::${component})
  endforeach()
  set(private_qtlibs)
  foreach(component ${ARG_PRIVATE_QT})
    list(APPEND private_qtlibs Qt6::${component})
  endforeach()
  target_link_libraries(${name} PUBLIC ${ARG_LINKS} ${qtlibs}
    PRIVATE ${ARG_PRIVATE_LINKS} ${private_qtlibs} tarvelo_options)
endfunction()

# tarvelo_add_tests(Library [WIDGETS] [GL] [TIMEOUT seconds] LINKS...)
# One test program per library, built from tests/*.cpp and the shared test main,
# with the shared fixtures of TarveloTestSupport. TIMEOUT limits each test
# case, so that a hang fails the case instead of stalling the run.
# With GL, the tests whose suite name starts with "GL" draw with OpenGL: they
# run together as one test under xvfb-run (Mesa's software renderer is
# enough), where a missing OpenGL context is a failure, and are left out of
# the headless tests.
function(tarvelo_add_tests library)
  if(NOT TARVELO_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "WIDGETS;GL" "TIMEOUT" "LINKS" ${ARGN})
  set(timeout)
  if(ARG_TIMEOUT)
    set(timeout TIMEOUT ${ARG_TIMEOUT})
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.h)
  set(target ${library}Tests)
  add_executable(${target} ${sources} ${PROJECT_SOURCE_DIR}/cmake/TestMain.cpp)
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${target} PRIVATE ${library} ${ARG_LINKS} TarveloTestSupport Qt6::Test GTest::gtest GTest::gmock
    tarvelo_options)
  if(ARG_WIDGETS)
    target_link_libraries(${target} PRIVATE Qt6::Widgets)
    target_compile_definitions(${target} PRIVATE TARVELO_TEST_WIDGETS=1)
  endif()
  target_compile_definitions(${target} PRIVATE
    TARVELO_TEST_OUTPUT_DIR="${CMAKE_BINARY_DIR}/test-output"
    TARVELO_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests")
  set(filter)
  if(ARG_GL)
    set(filter TEST_FILTER "-GL*")
    find_program(TARVELO_XVFB_RUN xvfb-run REQUIRED)
    add_test(NAME ${library}.GL COMMAND ${TARVELO_XVFB_RUN} -a $<TARGET_FILE:${target}> --gtest_filter=GL*)
    set_tests_properties(${library}.GL PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=xcb;TARVELO_REQUIRE_OPENGL=1;ASAN_OPTIONS=detect_leaks=0" ${timeout})
  endif()
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES ${filter}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${timeout}
    # A list value would be split by the test discovery, so the second
    # variable goes in a property of its own.
    ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=set:detect_leaks=0")
endfunction()

# tarvelo_add_benchmark(name source LINKS...)
function(tarvelo_add_benchmark name source)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} TarveloTestSupport benchmark::benchmark tarvelo_options)
endfunction()
