# The libraries, and the layers the build keeps between them.
#
# tsl_library(NAME SOURCES a.cpp ... [LIBS lib ...] [HEADERS h ...])
#   a static library of the given sources, linking LIBS publicly. Its headers
#   are included by their path from the top of the tree ("scan/scan.h"), but
#   not from the tree itself: at configure time each library's headers are
#   staged as links under that same path in a folder of its own in the build
#   tree (include/NAME/scan/scan.h), and that folder is the only one the
#   library offers, to its own sources and to whatever links it. A file
#   therefore reaches the headers of its own library and of what that links,
#   and no others: a scan/ file that includes a tessel/ header does not
#   compile. tests/layers checks that it does not.
#
# A library's headers are the *.h files under the folder whose CMakeLists.txt
# declares it, its subfolders included but for one with a CMakeLists.txt of
# its own (x11/tests). A header added there is staged by the next build (the
# folder is globbed with CONFIGURE_DEPENDS, so the build configures again
# first); a new folder of headers belongs to the library of the folder above
# it, or, with a CMakeLists.txt of its own, is a library of its own. Where
# one folder holds several libraries they share its headers, unless one of
# them names its own with HEADERS (paths from that folder): those are then
# its alone, and the folder's other libraries offer the rest.
#
# Links, not copies: a header reached through two paths would be two files
# to #pragma once, and an edited header must reach the build at once.

set(TSL_STAGED_HEADERS ${CMAKE_BINARY_DIR}/include)

function(tsl_library name)
  cmake_parse_arguments(L "" "" "SOURCES;LIBS;HEADERS" ${ARGN})
  add_library(${name} STATIC ${L_SOURCES})
  target_link_libraries(${name} PUBLIC ${L_LIBS})
  if(L_HEADERS)
    list(TRANSFORM L_HEADERS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
    set_property(DIRECTORY APPEND PROPERTY TSL_CLAIMED_HEADERS ${L_HEADERS})
    tsl__stage_headers(${name} ${L_HEADERS})
  else()
    # Staged once the whole folder has been read, when every claim of its
    # other libraries is known.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL tsl__stage_folder [[${name}]])")
  endif()
endfunction()

function(tsl__stage_folder name)
  set(here ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${here}/*.h)
  # A subfolder with a CMakeLists.txt of its own (tests) is not the library's.
  file(GLOB_RECURSE lists ${here}/*/CMakeLists.txt)
  set(others)
  foreach(list ${lists})
    get_filename_component(folder ${list} DIRECTORY)
    list(APPEND others ${folder}/)
  endforeach()
  get_property(claimed DIRECTORY PROPERTY TSL_CLAIMED_HEADERS)
  set(headers)
  foreach(header ${found})
    if(header IN_LIST claimed)
      continue()
    endif()
    set(ours TRUE)
    foreach(folder ${others})
      string(FIND ${header} ${folder} at)
      if(at EQUAL 0)
        set(ours FALSE)
      endif()
    endforeach()
    if(ours)
      list(APPEND headers ${header})
    endif()
  endforeach()
  tsl__stage_headers(${name} ${headers})
endfunction()

function(tsl__stage_headers name)
  set(stage ${TSL_STAGED_HEADERS}/${name})
  # Made anew each time, so that a header removed from the tree leaves no
  # link behind. The links' targets keep their times: nothing rebuilds.
  file(REMOVE_RECURSE ${stage})
  file(MAKE_DIRECTORY ${stage})
  foreach(header ${ARGN})
    if(NOT EXISTS ${header})
      message(FATAL_ERROR "${name}: no header ${header}")
    endif()
    file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR} ${header})
    get_filename_component(folder ${stage}/${path} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    file(CREATE_LINK ${header} ${stage}/${path} SYMBOLIC)
  endforeach()
  target_include_directories(${name} PUBLIC ${stage})
endfunction()
