# Helpers that let each folder grow without editing the build files.

option(ZELK_CHECK_LAYERS "Link each library on its own to prove it needs only what it builds on" ON)

# zelk_glob_library(NAME DIR [SOURCES file...] [LIBS lib...])
# A static library from every .cpp below DIR (main.cpp excepted) and the extra SOURCES (generated
# files, say), linked to LIBS. The repository root is the include root, so sources write
# #include "libzelk/net/net.h". While it has no source yet the library is an interface library
# that only carries the include root and LIBS.
function(zelk_glob_library name dir)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  list(APPEND sources ${ARG_SOURCES})
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_LIBS})
  endif()
endfunction()

# The library name of a folder: zelk_ and the folder's last part (libzelk/net -> zelk_net).
function(zelk_layer_target out folder)
  get_filename_component(last ${folder} NAME)
  set(${out} zelk_${last} PARENT_SCOPE)
endfunction()

# zelk_layered_libraries(UMBRELLA TABLE)
# One library per row of TABLE (see cmake/layers.txt), linked to the libraries of the folders and
# the packages the row names, and the interface library UMBRELLA that links them all.
#
# A static library would accept a call into a layer it does not name, as long as the program
# links that layer too. So with ZELK_CHECK_LAYERS each library that has sources is also linked
# whole into a shared library that may leave no symbol undefined (zelk_<name>_layer_check): a
# call outside what its row builds on fails the build there.
function(zelk_layered_libraries umbrella table)
  file(STRINGS ${table} rows REGEX "^[^# \t]")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})
  add_library(${umbrella} INTERFACE)
  set(check_source ${PROJECT_BINARY_DIR}/layer_check.cpp)
  file(CONFIGURE OUTPUT ${check_source} CONTENT "// The layer checks link whole libraries only.\n")
  foreach(row ${rows})
    string(REGEX REPLACE "[ \t]+" ";" words "${row}")
    list(POP_FRONT words folder)
    set(libs "")
    foreach(word ${words})
      if(word MATCHES "::")
        list(APPEND libs ${word})
      else()
        zelk_layer_target(dependency ${word})
        list(APPEND libs ${dependency})
      endif()
    endforeach()
    zelk_layer_target(name ${folder})
    zelk_glob_library(${name} ${folder} LIBS ${libs})
    target_link_libraries(${umbrella} INTERFACE ${name})

    get_target_property(type ${name} TYPE)
    if(ZELK_CHECK_LAYERS AND type STREQUAL "STATIC_LIBRARY")
      add_library(${name}_layer_check SHARED ${check_source})
      target_link_libraries(${name}_layer_check PRIVATE
        -Wl,--no-undefined -Wl,--whole-archive ${name} -Wl,--no-whole-archive ${libs})
      set_target_properties(${name}_layer_check PROPERTIES
        LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/layer_check)
    endif()
  endforeach()
endfunction()
