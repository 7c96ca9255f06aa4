# Unity builds: with CMAKE_UNITY_BUILD on (the presets of the check's
# sanitizer, Windows and fuzz builds turn it on), the files of each library
# are compiled in batches, each batch as one translation unit, so that the
# headers they share (nlohmann/json, the standard library) are read and
# their templates compiled once a batch rather than once a file. The gcc
# preset compiles file by file, so that a file that misses an include of its
# own fails there.
#
# Programs compile file by file in every build (shotwright_programs_alone,
# called last): the program's and the stand-in's are one file each, and the
# test programs' files each define helpers of their own in the same words
# (a Row of a table, utf8, kSlackPerReplaySecond), which a batch would put
# side by side. They are cheap at the tests' optimisation, too
# (SHOTWRIGHT_TEST_OPTIMISATION).
#
# In a batch, the names a file keeps to itself (in an anonymous namespace,
# or static) meet those of the files before it: two files of a library that
# each define a helper of the same name do not build together.
# shotwright_compile_alone(FILE...) compiles such files of the calling folder
# each on its own in a unity build; the fuzzers, which build the program's
# files in a library of theirs, read the list too.
define_property(GLOBAL PROPERTY SHOTWRIGHT_ALONE_SOURCES
                BRIEF_DOCS "Sources compiled on their own in unity builds"
                FULL_DOCS "Read by the fuzzers")

function(shotwright_compile_alone)
  set_source_files_properties(${ARGN} PROPERTIES
                              SKIP_UNITY_BUILD_INCLUSION ON)
  list(TRANSFORM ARGN PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  set_property(GLOBAL APPEND PROPERTY SHOTWRIGHT_ALONE_SOURCES ${ARGN})
endfunction()

# Turns unity builds off for every program under |dir| and its folders.
function(shotwright_programs_alone dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
    endif()
  endforeach()
  get_property(folders DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(folder IN LISTS folders)
    shotwright_programs_alone(${folder})
  endforeach()
endfunction()

# g++ warns where a class of a file it takes for a header (as a unity batch
# takes each file) uses a type of an anonymous namespace, since another file
# that includes the header would see another type; a file of a batch is
# included by that batch alone.
if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(shotwright_warnings INTERFACE -Wno-subobject-linkage)
endif()
