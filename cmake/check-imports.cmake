# Fails when the Windows executable EXE imports a DLL outside ALLOWED, a
# comma-separated list of DLL names (case does not matter). Run as
#   cmake -DOBJDUMP=... -DEXE=... -DALLOWED=... -P check-imports.cmake
# A DLL that Windows does not ship would make the .exe fail to start on a
# user's machine, while it still runs here under Wine.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${OBJDUMP} -p ${EXE}
                OUTPUT_VARIABLE dump
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${EXE} failed: ${rc}")
endif()

string(REGEX MATCHALL "DLL Name: [^\r\n]+" lines "${dump}")
if(NOT lines)
  message(FATAL_ERROR "no imports found in ${EXE}: not a PE executable?")
endif()

string(REPLACE "," ";" allowed "${ALLOWED}")
string(TOUPPER "${allowed}" allowed)
set(unexpected)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^DLL Name: *" "" dll "${line}")
  string(STRIP "${dll}" dll)
  string(TOUPPER "${dll}" dll_upper)
  message(STATUS "imports ${dll}")
  if(NOT dll_upper IN_LIST allowed)
    list(APPEND unexpected ${dll})
  endif()
endforeach()

if(unexpected)
  message(FATAL_ERROR "${EXE} imports DLLs beyond ${ALLOWED}: ${unexpected}")
endif()
