include(GoogleTest)

# A test that runs longer than this is stopped: a guard against a hang, generous because the
# sanitized builds are several times slower (the waits inside the tests scale the same way).
if(MOLK_SANITIZE)
  set(MOLK_TEST_TIMEOUT 1500)
else()
  set(MOLK_TEST_TIMEOUT 300)
endif()
# The same guard for a whole test program run in one process.
set(MOLK_PROGRAM_TIMEOUT 1500)

# molk_add_test(<name> SOURCES <files...> [LIBS <targets...>])
# One test program; each test case runs in its own process under CTest, so the platform layer's
# process-wide singletons start fresh for every case. The main thread is adopted by molk_test_main.
# Tests may use all of OpenCV, its image files included, to make fixtures and check results.
#
# The program also runs whole, every case in one process as a developer or an IDE runs it
# (`<name>.in_one_process`): what one case leaves in the process must not fail the next. These
# runs carry the label `normal_build_only`; the sanitized builds of the test command leave them out.
function(molk_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE
    ${ARG_LIBS} ${OpenCV_LIBS} molk_test_main GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    MOLK_MODEL_DIR="${MOLK_MODEL_DIR}"
    MOLK_RESOURCE_DIR="${MOLK_RESOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${MOLK_TEST_TIMEOUT})
  add_test(NAME ${name}.in_one_process COMMAND ${name})
  set_tests_properties(${name}.in_one_process PROPERTIES
    TIMEOUT ${MOLK_PROGRAM_TIMEOUT} LABELS normal_build_only)
endfunction()
