# plenko_library(NAME DIR [DEPS ...]): a static library of every .cpp in DIR (an interface
# library while the folder has none), with the repository root as include root, so headers
# are included as "platform/crdt/document.hpp" or "src/model/cell_coord.hpp".
function(plenko_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# Files written by other programs (and their licences), kept in the repository so that every
# checkout runs every test that reads them.
set(PLENKO_FIXTURES_DIR "${PROJECT_SOURCE_DIR}/tests/fixtures")

# plenko_tests(NAME [DEPS ...]): one GoogleTest program of every .cpp in the current folder.
function(plenko_tests name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    PLENKO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    PLENKO_FIXTURES_DIR="${PLENKO_FIXTURES_DIR}")
  include(GoogleTest)
  if(PLENKO_SANITIZE)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT
                         "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp")
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
