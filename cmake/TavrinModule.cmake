# tavrin_module(<name> DIR <dir> DEPS <targets...>)
# One static library per app folder, its sources found by glob so that folders can grow
# without touching a shared list. The app library links them all whole.
set(TAVRIN_PCH_HEADERS
  <QtCore/QObject> <QtCore/QString> <QtCore/QVariant> <QtCore/QList> <QtCore/QHash>
  <QtCore/QJsonObject> <QtCore/QJsonArray> <QtCore/QJsonValue> <QtCore/QPointer>
  <memory> <functional> <optional> <vector> <coroutine>)
set(TAVRIN_WIDGET_PCH_HEADERS ${TAVRIN_PCH_HEADERS} <QtWidgets/QWidget> <QtGui/QPainter>)

function(tavrin_module name)
  cmake_parse_arguments(M "WIDGETS" "DIR" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${M_DIR}/*.cpp" "${M_DIR}/*.h")
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${M_DEPS})
  if(M_WIDGETS)
    target_precompile_headers(${name} PRIVATE ${TAVRIN_WIDGET_PCH_HEADERS})
  else()
    target_precompile_headers(${name} PRIVATE ${TAVRIN_PCH_HEADERS})
  endif()
  set_property(GLOBAL APPEND PROPERTY TAVRIN_APP_MODULES ${name})
endfunction()

# tavrin_test(<name> DIR <dir> DEPS <targets...> [MAIN plain|prefs]): one GoogleTest executable
# per folder. MAIN takes a shared entry from tests/support/main/ instead of the folder's own.
function(tavrin_test name)
  cmake_parse_arguments(T "" "DIR;MAIN" "DEPS;ENV" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS "${T_DIR}/*.cpp")
  if(T_MAIN)
    list(APPEND srcs "${CMAKE_SOURCE_DIR}/tests/support/main/${T_MAIN}_main.cpp")
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${T_DEPS} tavrin_test_support GTest::gtest GTest::gmock)
  target_precompile_headers(${name} PRIVATE ${TAVRIN_WIDGET_PCH_HEADERS} <gtest/gtest.h>)
  if(T_MAIN STREQUAL "prefs")
    target_compile_definitions(${name} PRIVATE TAVRIN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TAVRIN_LOG=1;${T_ENV}" TIMEOUT 600)
endfunction()
