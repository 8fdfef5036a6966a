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

# tarvelo_precompile_headers(target [GUI] [WIDGETS] [TESTS])
# Compiles the Qt and standard headers most sources include once for the
# target, with the target's own flags (so a changed flag or definition can
# never leave a stale header in use); test programs add GoogleTest. Targets of
# a few sources gain nothing and go without. Configure with
# -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON to build without.
set(TARVELO_PRECOMPILED_HEADERS
  <algorithm> <cmath> <functional> <memory> <optional> <vector>
  <QtCore/QByteArray> <QtCore/QHash> <QtCore/QList> <QtCore/QObject> <QtCore/QSet> <QtCore/QString>
  <QtCore/QVariant>)
set(TARVELO_PRECOMPILED_GUI_HEADERS <QtGui/QImage> <QtGui/QPainter> <QtGui/QPainterPath>)
set(TARVELO_PRECOMPILED_WIDGET_HEADERS <QtWidgets/QWidget>)
set(TARVELO_PRECOMPILED_TEST_HEADERS <gtest/gtest.h>)
function(tarvelo_precompile_headers target)
  cmake_parse_arguments(ARG "GUI;WIDGETS;TESTS" "" "" ${ARGN})
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  list(LENGTH sources count)
  if(count LESS 6)
    return()
  endif()
  set(headers ${TARVELO_PRECOMPILED_HEADERS})
  if(ARG_GUI OR ARG_WIDGETS)
    list(APPEND headers ${TARVELO_PRECOMPILED_GUI_HEADERS})
  endif()
  if(ARG_WIDGETS)
    list(APPEND headers ${TARVELO_PRECOMPILED_WIDGET_HEADERS})
  endif()
  if(ARG_TESTS)
    list(APPEND headers ${TARVELO_PRECOMPILED_TEST_HEADERS})
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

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
  set(modules)
  foreach(module Gui Widgets)
    if(${module} IN_LIST ARG_QT OR ${module} IN_LIST ARG_PRIVATE_QT)
      string(TOUPPER ${module} module)
      list(APPEND modules ${module})
    endif()
  endforeach()
  tarvelo_precompile_headers(${name} ${modules})
endfunction()

# tarvelo_require_standalone(Library)
# The library may link no other library of the system and include no other
# library's headers. Checked once the whole project is configured, so that a
# link added anywhere later counts too.
function(tarvelo_require_standalone name)
  # A deferred call reads its arguments when it runs: the values go in now.
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]]
    CALL _tarvelo_check_standalone [[${name}]] [[${CMAKE_CURRENT_SOURCE_DIR}]])")
endfunction()

function(_tarvelo_check_standalone name source_dir)
  set(others RivoraCore RivoraDocument RivoraCatalog RivoraRendering RivoraCanvas RivoraExport RivoraUpdate
    TarveloProgram)
  list(REMOVE_ITEM others ${name})
  list(JOIN others "|" alternatives)
  get_target_property(links ${name} LINK_LIBRARIES)
  get_target_property(interface_links ${name} INTERFACE_LINK_LIBRARIES)
  foreach(link IN LISTS links interface_links)
    if(link MATCHES "(^|[^A-Za-z0-9_])(${alternatives})([^A-Za-z0-9_]|$)")
      message(FATAL_ERROR "${name} links ${CMAKE_MATCH_2}, but it stands alone: it may link no other library of the system")
    endif()
  endforeach()
  file(GLOB_RECURSE sources ${source_dir}/src/* ${source_dir}/include/*)
  foreach(source IN LISTS sources)
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](${alternatives})/")
    if(includes)
      list(GET includes 0 first)
      message(FATAL_ERROR "${source}: \"${first}\", but ${name} stands alone: it may include no other library's headers")
    endif()
  endforeach()
endfunction()

# tarvelo_add_tests(Library [WIDGETS] [GL] [TIMEOUT seconds] [LINKS...] [SERIAL cases...])
# One test program per library, built from tests/*.cpp and the shared test main,
# with the shared fixtures of TarveloTestSupport. TIMEOUT limits each test
# case, so that a hang fails the case instead of stalling the run; without it
# a case has the test preset's limit. Either must hold for a sanitized case
# beside the rest of the suite on a loaded machine, where the slowest OpenGL
# cases take minutes.
# With GL, the tests whose suite name starts with "GL" draw with OpenGL: each
# case is a test of its own that starts its own virtual X display (Xvfb; Mesa's
# software renderer is enough), where a missing OpenGL context is a failure.
# The other cases render off screen. The cases named after SERIAL (full gtest
# names) run alone, while ctest runs no other test.
#
# The cases are listed when ctest starts. A sanitized test program on a
# loaded machine can take far longer to list them than CMake's default of 5
# seconds, so listing gets the same allowance as a case.
set(TARVELO_TEST_DISCOVERY_TIMEOUT 600)
function(tarvelo_add_tests library)
  if(NOT TARVELO_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "WIDGETS;GL" "TIMEOUT" "LINKS;SERIAL" ${ARGN})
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
  set(widgets)
  if(ARG_WIDGETS)
    target_link_libraries(${target} PRIVATE Qt6::Widgets)
    target_compile_definitions(${target} PRIVATE TARVELO_TEST_WIDGETS=1)
    set(widgets WIDGETS)
  endif()
  # The shared fixtures bring Qt's GUI module to every test program.
  tarvelo_precompile_headers(${target} GUI TESTS ${widgets})
  target_compile_definitions(${target} PRIVATE
    TARVELO_LSAN_SUPPRESSIONS="${PROJECT_SOURCE_DIR}/tools/lsan.supp"
    TARVELO_TEST_OUTPUT_DIR="${CMAKE_BINARY_DIR}/test-output"
    TARVELO_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests")
  # Leaks are checked at the end of every test (with the suppressions the
  # shared test main names), also where the caller's environment turned that
  # off. A list value would be split by the test discovery, so each variable
  # goes in a property of its own.
  set(leaks ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::detect_leaks=1")
  # The cases named SERIAL are left out of the listing and run alone (see below).
  set(excluded)
  if(ARG_GL)
    list(APPEND excluded "GL*")
  endif()
  list(APPEND excluded ${ARG_SERIAL})
  set(filter)
  if(excluded)
    list(JOIN excluded ":" excluded)
    set(filter TEST_FILTER "-${excluded}")
  endif()
  if(ARG_GL)
    find_program(TARVELO_XVFB Xvfb REQUIRED)
    target_compile_definitions(${target} PRIVATE TARVELO_XVFB="${TARVELO_XVFB}")
    # The OpenGL driver's libraries hold dynamic thread-local storage whose
    # bookkeeping by the sanitizer (through __tls_get_addr) is now and then
    # stale when the leak check at exit walks the threads, which then crashes
    # the check after every test has passed. Without that bookkeeping the
    # check still scans each thread's storage and the whole heap.
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES TEST_FILTER "GL*"
      DISCOVERY_TIMEOUT ${TARVELO_TEST_DISCOVERY_TIMEOUT}
      PROPERTIES ENVIRONMENT "TARVELO_TEST_DISPLAY=xvfb" ${timeout}
        ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::detect_leaks=1:intercept_tls_get_addr=0")
  endif()
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES ${filter}
    DISCOVERY_TIMEOUT ${TARVELO_TEST_DISCOVERY_TIMEOUT}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${timeout} ${leaks})
  # A case that bounds how long the program takes to answer is run while no
  # other case runs: beside a full set of sanitized test programs the machine
  # itself, not the program, decides how long an answer takes.
  foreach(name IN LISTS ARG_SERIAL)
    add_test(NAME ${name} COMMAND ${target} --gtest_filter=${name})
    set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${timeout}
      ${leaks})
  endforeach()
endfunction()

# tarvelo_add_benchmark(name source LINKS...)
function(tarvelo_add_benchmark name source)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} TarveloTestSupport benchmark::benchmark tarvelo_options)
endfunction()
