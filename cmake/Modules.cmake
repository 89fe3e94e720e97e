# Shared build settings for our own code.
set(CHAINSLASH_WARNINGS -Wall -Wextra -Werror)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # GCC 12 reports std::string concatenation inside libstdc++ as out of bounds at -O2 (a known
  # false positive of its array-bounds analysis).
  list(APPEND CHAINSLASH_WARNINGS -Wno-array-bounds -Wno-stringop-overflow)
endif()
# mold links the many test executables several times faster than the default linker (most of
# all the sanitizer build's); used where installed. By default it returns while a child process
# still holds the output open, and running the new test executable to list its tests then fails
# now and then with "Text file busy".
find_program(CHAINSLASH_MOLD mold)
if(CHAINSLASH_MOLD)
  add_link_options(-fuse-ld=mold -Wl,--no-fork)
endif()
# SDL's flags define it for some targets; defined everywhere so one precompiled header fits all.
add_compile_definitions(_REENTRANT)
# The sanitizer build compiles at -O1 (its preset): every check stays, and its tests run about
# three times faster than at -O0 for a third more compile time.
if(SANITIZE)
  # At -O1 under the sanitizers' instrumentation GCC reports std::function inside <regex> as maybe
  # used uninitialised (a false positive); the optimised build keeps the check for our code.
  list(APPEND CHAINSLASH_WARNINGS -Wno-maybe-uninitialized)
  set(CHAINSLASH_SAN_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_compile_options(${CHAINSLASH_SAN_FLAGS})
  add_link_options(${CHAINSLASH_SAN_FLAGS})
endif()
if(FUZZ)
  # Without UBSan's function-type check: clang 14 cannot assemble a coroutine that carries its
  # prologue data together with the coverage instrumentation ("Cannot represent a difference
  # across sections").
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function)
  add_link_options(-fsanitize=address,undefined)
endif()

# The optimised build compiles the tests' own sources at -O1: they are mostly setup and checks,
# while the game's libraries they drive keep -O2. Their precompiled header must match.
set(CHAINSLASH_TEST_OPT)
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT SANITIZE)
  set(CHAINSLASH_TEST_OPT -O1)
endif()

# Heavy standard and library headers nearly every file pulls in, compiled once for all libraries
# and once for all tests (call after the packages are found).
set(CHAINSLASH_PCH <algorithm> <functional> <memory> <string> <unordered_map> <vector>
  <glm/glm.hpp> <glm/gtc/quaternion.hpp> <nlohmann/json.hpp>)
function(add_shared_pch)
  add_library(chainslash_pch OBJECT ${CMAKE_SOURCE_DIR}/cmake/pch.cpp)
  target_compile_options(chainslash_pch PRIVATE ${CHAINSLASH_WARNINGS})
  target_compile_definitions(chainslash_pch PRIVATE GLM_FORCE_XYZW_ONLY GLM_ENABLE_EXPERIMENTAL)
  target_link_libraries(chainslash_pch PRIVATE glm::glm nlohmann_json::nlohmann_json)
  target_precompile_headers(chainslash_pch PRIVATE ${CHAINSLASH_PCH})
  if(BUILD_TESTS)
    add_library(chainslash_test_pch OBJECT ${CMAKE_SOURCE_DIR}/cmake/pch.cpp)
    target_compile_options(chainslash_test_pch PRIVATE ${CHAINSLASH_WARNINGS} ${CHAINSLASH_TEST_OPT})
    target_compile_definitions(chainslash_test_pch PRIVATE GLM_FORCE_XYZW_ONLY GLM_ENABLE_EXPERIMENTAL)
    target_link_libraries(chainslash_test_pch PRIVATE glm::glm nlohmann_json::nlohmann_json GTest::gtest)
    target_precompile_headers(chainslash_test_pch PRIVATE ${CHAINSLASH_PCH} <gtest/gtest.h>)
  endif()
endfunction()

# Whole builds (the test command) compile each library's and test binary's sources in batches:
# the headers and the templates they instantiate are compiled once per batch instead of once per
# file. Off by default, since an edit then recompiles its whole batch. The sources listed in
# unity-skip.cmake define a file-local name that another source of their target also defines, and
# compile alone.
option(CHAINSLASH_UNITY "Compile the libraries' and tests' sources in batches" OFF)
set(CHAINSLASH_UNITY_BATCH 16 CACHE STRING "Sources per batch of the batched build")
include(${CMAKE_CURRENT_LIST_DIR}/unity-skip.cmake)
function(chainslash_unity target)
  if(NOT CHAINSLASH_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${CHAINSLASH_UNITY_BATCH})
  get_target_property(sources ${target} SOURCES)
  foreach(src IN LISTS sources)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
    if(rel IN_LIST CHAINSLASH_UNITY_SKIP)
      set_source_files_properties(${src} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# add_module(<target> <folder> [PUBLIC deps...] [PRIVATE deps...])
# A static library of every .cpp in <folder>; an interface target while the folder has none.
function(add_module target folder)
  cmake_parse_arguments(ARG "" "" "PUBLIC;PRIVATE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
    target_compile_options(${target} PRIVATE ${CHAINSLASH_WARNINGS})
    target_link_libraries(${target} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
    target_precompile_headers(${target} REUSE_FROM chainslash_pch)
    chainslash_unity(${target})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_PUBLIC} ${ARG_PRIVATE})
  endif()
endfunction()

# add_test_dir(<name> <folder> deps...): one GoogleTest binary per test folder.
function(add_test_dir name folder)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_compile_options(${name} PRIVATE ${CHAINSLASH_WARNINGS} ${CHAINSLASH_TEST_OPT})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE GLM_FORCE_XYZW_ONLY GLM_ENABLE_EXPERIMENTAL)
  target_precompile_headers(${name} REUSE_FROM chainslash_test_pch)
  chainslash_unity(${name})
  target_compile_definitions(${name} PRIVATE CHAINSLASH_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  set(prefix "")
  if(SANITIZE)
    set(prefix "asan.")
  endif()
  # The tests' environment. gtest_discover_tests splits a list-valued ENVIRONMENT property into
  # separate arguments (only its first entry would apply), so the variables come through env as
  # the test launcher. Mesa's software renderer leaves dynamic TLS entries that crash the leak
  # checker's thread walk at exit; without following __tls_get_addr it still finds every leak.
  set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR env ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy
                                                               ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0)
  # Whole-game tests (e2e, the executables') take seconds to minutes each: labelled apart, and
  # started first so that a parallel run does not end waiting on one of them begun last (ctest
  # runs higher costs first until it has timings of its own). Unit tests take well under a second;
  # a hang among them is cut short.
  if(folder MATCHES "^tests/(e2e|apps|hardening|tools/hotreload)")
    set(test_properties LABELS "e2e" COST 1000)
  else()
    set(test_properties LABELS "unit" TIMEOUT 300)
  endif()
  # SANITIZER_SKIP_<name>: a gtest filter of cases that do not run in the sanitizer build.
  set(filter)
  if(SANITIZE AND DEFINED SANITIZER_SKIP_${name})
    set(filter TEST_FILTER "-${SANITIZER_SKIP_${name}}")
  endif()
  # Listed when ctest starts, not right after the link: under a loaded build, running a binary the
  # linker had just written failed now and then with "Text file busy".
  gtest_discover_tests(${name} TEST_PREFIX "${prefix}" DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST ${filter}
                       PROPERTIES ${test_properties})
endfunction()
