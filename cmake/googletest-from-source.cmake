# Cross builds have no GoogleTest built for the target, so build Debian's
# GoogleTest sources (package googletest, /usr/src/googletest) with the cross
# compiler. Its own CMake code names the targets as find_package(GTest)
# does (GTest::gtest_main, GTest::gmock).
set(GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH
    "GoogleTest sources for cross builds")
if(NOT EXISTS ${GOOGLETEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest sources not found in ${GOOGLETEST_SOURCE_DIR}"
                      " (apt-get install googletest)")
endif()

# Nothing of GoogleTest belongs in an install or a release archive.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)

# GoogleTest is not ours to hold to our warning flags.
get_directory_property(shotwright_compile_options COMPILE_OPTIONS)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
add_subdirectory(${GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest
                 EXCLUDE_FROM_ALL SYSTEM)
set_directory_properties(PROPERTIES COMPILE_OPTIONS
                         "${shotwright_compile_options}")
# It is test code, optimised as the test programs are.
if(SHOTWRIGHT_TEST_OPTIMISATION)
  foreach(target gtest gtest_main gmock gmock_main)
    target_compile_options(${target} PRIVATE ${SHOTWRIGHT_TEST_OPTIMISATION})
  endforeach()
endif()

