# Installs the build in BUILD_DIR into a fresh prefix, moves the prefix, then configures, builds
# and runs the host program in HOST_SOURCE_DIR against the moved prefix with find_package.
# Fails when a step fails, when the installed package names the build or source tree, or when
# the library looks for its data anywhere but under the moved prefix.
cmake_minimum_required(VERSION 3.25)

function(run_step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${output}")
  endif()
  message(STATUS "${what}: done")
  set(step_output "${output}" PARENT_SCOPE)
endfunction()

set(staged "${WORK_DIR}/staged")
set(prefix "${WORK_DIR}/moved")
set(host_build "${WORK_DIR}/host")
file(REMOVE_RECURSE "${WORK_DIR}")

run_step("install" ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${staged}")
file(RENAME "${staged}" "${prefix}")

get_filename_component(source_dir "${HOST_SOURCE_DIR}/../.." ABSOLUTE)
file(GLOB_RECURSE package_files "${prefix}/lib*/cmake/molk_zuzo/*.cmake")
foreach(file IN LISTS package_files)
  file(READ "${file}" text)
  foreach(tree "${BUILD_DIR}" "${source_dir}" "${staged}")
    string(FIND "${text}" "${tree}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${file} names ${tree}")
    endif()
  endforeach()
endforeach()

run_step("configure the host" ${CMAKE_COMMAND} -S "${HOST_SOURCE_DIR}" -B "${host_build}"
  -G "${GENERATOR}" -D "CMAKE_CXX_COMPILER=${CXX_COMPILER}" -D "CMAKE_PREFIX_PATH=${prefix}"
  -D "CMAKE_CXX_FLAGS=${SANITIZE_FLAGS}" -D "CMAKE_EXE_LINKER_FLAGS=${SANITIZE_FLAGS}")
run_step("build the host" ${CMAKE_COMMAND} --build "${host_build}")
run_step("run the host" "${host_build}/molk_package_host" "${prefix}")
message(STATUS "${step_output}")
file(REMOVE_RECURSE "${WORK_DIR}")
