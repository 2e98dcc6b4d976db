# tavrin_module(<name> DIR <dir> DEPS <targets...>)
# One static library per app folder, its sources found by glob so that folders can grow
# without touching a shared list. The app library links them all whole.
# tavrin_module(<name> SOURCES <files...> DEPS <targets...>)
# A piece of a folder that tests and fuzz targets link without the rest of it (a store, the run
# behind a screen, a view), its files named from the folder: a module of its own, defined before
# the folder's module, which leaves them out and names the piece in its DEPS.
set(TAVRIN_PCH_HEADERS
  <QtCore/QObject> <QtCore/QString> <QtCore/QVariant> <QtCore/QList> <QtCore/QHash>
  <QtCore/QJsonObject> <QtCore/QJsonArray> <QtCore/QJsonValue> <QtCore/QPointer>
  <memory> <functional> <optional> <vector> <coroutine>)
set(TAVRIN_WIDGET_PCH_HEADERS ${TAVRIN_PCH_HEADERS} <QtWidgets/QWidget> <QtGui/QPainter>)
set(TAVRIN_TEST_PCH_HEADERS ${TAVRIN_WIDGET_PCH_HEADERS} <gtest/gtest.h>)

# Extra compile options of the test code (the `test` kind: test executables and their fixtures),
# after the build type's: the test build compiles its tests without optimisation (scripts/
# test-build-options), as their bodies are most of its compile time and little of its run time.
set(TAVRIN_TEST_COMPILE_OPTIONS "" CACHE STRING "Compile options of the test code, after the build type's")

# tavrin_use_pch(<target> <kind>): the target takes the one precompiled header of its kind
# (app, test, plugin) instead of building its own; the header is built once for the whole tree.
# Its owner is made on first use, in the caller's folder, so it is compiled with the same
# folder settings as its users.
function(tavrin_use_pch target kind)
  set(owner tavrin_pch_${kind})
  if(NOT TARGET ${owner})
    set(src "${CMAKE_BINARY_DIR}/pch/${kind}.cpp")
    if(NOT EXISTS "${src}")
      file(WRITE "${src}" "// Owner of the shared precompiled header.\n")
    endif()
    add_library(${owner} OBJECT "${src}")
    if(kind STREQUAL "plugin")
      target_link_libraries(${owner} PRIVATE Qt6::Core)
      target_precompile_headers(${owner} PRIVATE <QtCore/QObject> <QtCore/QString> <QtCore/QVariant>)
    elseif(kind STREQUAL "test")
      target_link_libraries(${owner} PRIVATE Qt6::Core Qt6::Gui Qt6::Widgets GTest::gtest)
      target_precompile_headers(${owner} PRIVATE ${TAVRIN_TEST_PCH_HEADERS})
      # The header's users compile with these options; it must be built with them too.
      target_compile_options(${owner} PRIVATE ${TAVRIN_TEST_COMPILE_OPTIONS})
    else()
      target_link_libraries(${owner} PRIVATE Qt6::Core Qt6::Gui Qt6::Widgets)
      target_precompile_headers(${owner} PRIVATE ${TAVRIN_WIDGET_PCH_HEADERS})
    endif()
  endif()
  target_precompile_headers(${target} REUSE_FROM ${owner})
  if(kind STREQUAL "test" AND TAVRIN_TEST_COMPILE_OPTIONS)
    target_compile_options(${target} PRIVATE ${TAVRIN_TEST_COMPILE_OPTIONS})
  endif()
  # Moc's collection file is empty in most targets (their moc output is included by the
  # sources); loading the header there would cost a second or more for nothing.
  get_target_property(bin ${target} BINARY_DIR)
  set_source_files_properties("${bin}/${target}_autogen/mocs_compilation.cpp"
    TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

function(tavrin_module name)
  cmake_parse_arguments(M "" "DIR" "DEPS;SOURCES" ${ARGN})
  if(M_SOURCES)
    list(TRANSFORM M_SOURCES PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/" OUTPUT_VARIABLE srcs)
    set_property(GLOBAL APPEND PROPERTY TAVRIN_PIECE_SOURCES ${srcs})
  else()
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${M_DIR}/*.cpp" "${M_DIR}/*.h")
    get_property(pieces GLOBAL PROPERTY TAVRIN_PIECE_SOURCES)
    if(pieces)
      list(REMOVE_ITEM srcs ${pieces})
    endif()
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${M_DEPS})
  tavrin_use_pch(${name} app)
  set_property(GLOBAL APPEND PROPERTY TAVRIN_APP_MODULES ${name})
endfunction()

# tavrin_test(<name> DIR <dir> DEPS <targets...> [MAIN plain|prefs] [NO_TEST]): one GoogleTest
# executable per folder. MAIN takes a shared entry from tests/support/main/ instead of the
# folder's own. NO_TEST adds the executable only, for a folder that runs it in parts itself.
# NO_CLIENT links the helpers without the local back end's client and the views it drives
# (tests/support), for a test that builds no more of the app than its DEPS.
function(tavrin_test name)
  cmake_parse_arguments(T "NO_TEST;NO_CLIENT" "DIR;MAIN" "DEPS;ENV" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS "${T_DIR}/*.cpp")
  if(T_MAIN)
    list(APPEND srcs "${CMAKE_SOURCE_DIR}/tests/support/main/${T_MAIN}_main.cpp")
  endif()
  add_executable(${name} ${srcs})
  set(support tavrin_test_support)
  if(T_NO_CLIENT)
    set(support tavrin_test_base)
  endif()
  target_link_libraries(${name} PRIVATE ${T_DEPS} ${support} GTest::gtest GTest::gmock)
  tavrin_use_pch(${name} test)
  if(T_MAIN STREQUAL "prefs")
    target_compile_definitions(${name} PRIVATE TAVRIN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  endif()
  if(T_NO_TEST)
    return()
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TAVRIN_LOG=1;${T_ENV}" TIMEOUT 600)
endfunction()

# tavrin_harness_xvfb(<test name> <test target> FILTER <gtest filter> SHOTS <names...> [TIMEOUT s]):
# the target's studio-harness cases on a real X display (tests/support/harness_xvfb.sh), each
# named screenshot required; skipped (77) where Xvfb or openbox is missing.
function(tavrin_harness_xvfb name target)
  cmake_parse_arguments(H "" "FILTER;TIMEOUT" "SHOTS" ${ARGN})
  if(NOT H_TIMEOUT)
    set(H_TIMEOUT 180)
  endif()
  add_test(NAME ${name}
    COMMAND "${CMAKE_SOURCE_DIR}/tests/support/harness_xvfb.sh" "$<TARGET_FILE:${target}>"
            "${CMAKE_CURRENT_BINARY_DIR}/shots" "${H_FILTER}" ${H_SHOTS})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${H_TIMEOUT} SKIP_RETURN_CODE 77
    ENVIRONMENT "TAVRIN_LOG=1;TAVRIN_CONFIG_FILE=${CMAKE_SOURCE_DIR}/data/config.json")
endfunction()
