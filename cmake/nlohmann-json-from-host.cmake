# Cross builds find packages and headers in the target's root only, where
# Debian installs no nlohmann/json. Being header-only, the host's copy
# (package nlohmann-json3-dev) serves every target; but /usr/include must not
# become an include folder of a MinGW build, as the host's C library headers
# there would take the place of the target's. So a folder of the build tree
# holds just a link to the host's `nlohmann` folder, and a target named as
# find_package(nlohmann_json) names it puts that folder on the include path.
find_path(NLOHMANN_JSON_HOST_INCLUDE nlohmann/json.hpp
          PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT NLOHMANN_JSON_HOST_INCLUDE)
  message(FATAL_ERROR "nlohmann/json.hpp not found in /usr/include"
                      " (apt-get install nlohmann-json3-dev)")
endif()

file(STRINGS ${NLOHMANN_JSON_HOST_INCLUDE}/nlohmann/detail/abi_macros.hpp
     major_line REGEX "^#define NLOHMANN_JSON_VERSION_MAJOR [0-9]+")
string(REGEX MATCH "MAJOR ([0-9]+)" unused "${major_line}")
set(major "${CMAKE_MATCH_1}")
if(NOT major EQUAL 3)
  message(FATAL_ERROR "nlohmann/json 3 is needed; the host has '${major}'")
endif()

set(nlohmann_json_include ${CMAKE_BINARY_DIR}/nlohmann-json-include)
file(MAKE_DIRECTORY ${nlohmann_json_include})
file(CREATE_LINK ${NLOHMANN_JSON_HOST_INCLUDE}/nlohmann
     ${nlohmann_json_include}/nlohmann SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
                      INTERFACE_INCLUDE_DIRECTORIES ${nlohmann_json_include})
