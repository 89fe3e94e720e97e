# The browser build of the playable and its headless Chromium test, as one ctest case of the
# optimised build. It reports itself skipped when emscripten or Chromium is missing.
if(BUILD_TESTS AND NOT SANITIZE)
  add_test(NAME playable_browser COMMAND ${CMAKE_SOURCE_DIR}/scripts/wasm-test.sh)
  # Bullet and the engine are compiled for the browser first, then a minute of play.
  # The longest case: it starts first, and it holds one slot only, so on a two-core machine the
  # other tests run beside it instead of waiting for it to end.
  set_tests_properties(playable_browser PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 3000 COST 100000
                       ENVIRONMENT "JOBS=4")
endif()
