# As nlohmann-json-from-host.cmake: websocketpp and Asio are header-only,
# so the host's copies (packages libwebsocketpp-dev and libasio-dev) serve a
# MinGW build, through a folder of the build tree holding links to just
# those headers, never /usr/include itself.
find_path(WEBSOCKETPP_HOST_INCLUDE websocketpp/client.hpp
          PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_path(ASIO_HOST_INCLUDE asio.hpp
          PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT WEBSOCKETPP_HOST_INCLUDE OR NOT ASIO_HOST_INCLUDE)
  message(FATAL_ERROR "websocketpp or Asio not found in /usr/include"
                      " (apt-get install libwebsocketpp-dev libasio-dev)")
endif()

set(websocketpp_include ${CMAKE_BINARY_DIR}/websocketpp-include)
file(MAKE_DIRECTORY ${websocketpp_include})
file(CREATE_LINK ${WEBSOCKETPP_HOST_INCLUDE}/websocketpp
     ${websocketpp_include}/websocketpp SYMBOLIC)
file(CREATE_LINK ${ASIO_HOST_INCLUDE}/asio ${websocketpp_include}/asio
     SYMBOLIC)
file(CREATE_LINK ${ASIO_HOST_INCLUDE}/asio.hpp ${websocketpp_include}/asio.hpp
     SYMBOLIC)
add_library(websocketpp_headers INTERFACE)
target_include_directories(websocketpp_headers SYSTEM INTERFACE
                           ${websocketpp_include})
