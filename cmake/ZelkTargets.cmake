# Helpers that let each folder grow without editing the build files.

# zelk_glob_library(NAME DIR [LIBS lib...])
# A static library from every .cpp below DIR (main.cpp excepted), linked to LIBS. The repository
# root is the include root, so sources write #include "libzelk/net/net.h". While DIR holds no
# source yet the library is an interface library that only carries the include root and LIBS.
function(zelk_glob_library name dir)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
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
