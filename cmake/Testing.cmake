include(GoogleTest)

# A test that runs longer than this is stopped: a guard against a hang, generous because the
# sanitized builds are several times slower (the waits inside the tests scale the same way).
if(MOLK_SANITIZE)
  set(MOLK_TEST_TIMEOUT 1500)
else()
  set(MOLK_TEST_TIMEOUT 300)
endif()

# molk_add_test(<name> SOURCES <files...> [LIBS <targets...>])
# One test program; each test case runs in its own process under CTest, so the platform layer's
# process-wide singletons start fresh for every case. The main thread is adopted by molk_test_main.
# Tests may use all of OpenCV, its image files included, to make fixtures and check results.
function(molk_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE
    ${ARG_LIBS} ${OpenCV_LIBS} molk_test_main GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    MOLK_MODEL_DIR="${MOLK_MODEL_DIR}"
    MOLK_RESOURCE_DIR="${MOLK_RESOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${MOLK_TEST_TIMEOUT})
endfunction()
