# Precompiled headers for the test programs. GoogleTest's header is most of
# the work of compiling a small test file, and every test file of a program
# includes it; compiled once per program, it is read, not parsed, by each.
#
# shotwright_use_test_pch(TARGET [GMOCK]) gives TARGET's files GoogleTest's
# header (and GoogleMock's, with GMOCK) ready-made, as if each file included
# it first. The files still include what they use, so that they build
# without it (-DSHOTWRIGHT_PCH=OFF). A program of one or two files gains
# nothing: the header is compiled once either way.
option(SHOTWRIGHT_PCH "Precompile GoogleTest's headers for the test programs"
       ON)

function(shotwright_use_test_pch target)
  if(NOT SHOTWRIGHT_PCH)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 arg "GMOCK" "" "")
  set(headers <gtest/gtest.h>)
  if(arg_GMOCK)
    list(APPEND headers <gmock/gmock.h>)
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()
