# The generated files of the platform layer, the library's facades, the driver and the tests are
# rendered at build time from the member table codegen/members/ by codegen/generate.py (Python 3
# with Jinja2) and laid out by clang-format with the repository's .clang-format (codegen/layout.py),
# all three Debian packages that scripts/setup installs, --demo too. Nothing generated is checked
# in.
# Four include roots in the build tree:
#
#   gen/driver/driver/framework/gen_messages.h            for zelk_framework (the message table)
#   gen/driver/driver/com/gen_*.h, gen_type_library.cpp   for zelk_com ("driver/com/gen_*.h")
#   gen/driver/driver/ivic/...                            for zelk_ivic
#   gen/libzelk/libzelk/<folder>/...                      for zelk_session and every library above
#                                                         it (the sub-drivers' facades as C++; a
#                                                         generated .cpp is compiled into the
#                                                         library of its folder)
#   gen/platform/platform/ivi/ivi_driver.h                for zelk_platform ("platform/ivi/...")
#   gen/tests/tests/<folder>/...                          for the tests (tests/CMakeLists.txt)
#
# so the platform's inherent interfaces come from the same table while driver/framework still
# reaches them through platform/ alone, and a library folder includes its generated files by the
# path they would have in the source tree. The generator rewrites only files whose text changed,
# so the stamps alone move on every run and unchanged headers compile nothing.

find_package(Python3 REQUIRED COMPONENTS Interpreter)
execute_process(COMMAND ${Python3_EXECUTABLE} -c "import jinja2"
                RESULT_VARIABLE zelk_jinja_missing OUTPUT_QUIET ERROR_QUIET)
if(zelk_jinja_missing)
  message(FATAL_ERROR "${Python3_EXECUTABLE} cannot import jinja2, which generates the COM "
                      "interface layer: install python3-jinja2 (scripts/setup does)")
endif()
find_program(ZELK_CLANG_FORMAT clang-format)
if(NOT ZELK_CLANG_FORMAT)
  message(FATAL_ERROR "clang-format, which lays out the generated files, is not on the PATH: "
                      "install clang-format (scripts/setup does)")
endif()

set(zelk_gen_source ${PROJECT_SOURCE_DIR}/codegen)
file(GLOB zelk_gen_shared CONFIGURE_DEPENDS ${zelk_gen_source}/templates/*.jinja)
# The generator and the member table's files.
file(GLOB zelk_gen_python CONFIGURE_DEPENDS ${zelk_gen_source}/*.py ${zelk_gen_source}/members/*.py)
# One generation per root, so that each layer waits only for its own files: the platform layer for
# zelk_platform_generated, the library's for zelk_libzelk_generated, the driver's for
# zelk_driver_generated. Each reads and checks the whole table, the status table whose names the
# status rows use and the request tables whose rows the facade rows name.
file(GLOB zelk_gen_requests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/libzelk/*/*_requests.h)
# What a root holds is asked of the generator (`generate.py list ROOT`): the files of its templates
# and, below libzelk, the facades it writes from the table; the list is asked again whenever the
# table or the generator changes.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${zelk_gen_python})
foreach(top platform libzelk driver tests)
  set(zelk_gen_${top}_dir ${PROJECT_BINARY_DIR}/gen/${top})
  set(zelk_gen_${top}_outputs "")
  file(GLOB_RECURSE top_templates CONFIGURE_DEPENDS ${zelk_gen_source}/templates/${top}/*.j2)
  execute_process(COMMAND ${Python3_EXECUTABLE} ${zelk_gen_source}/generate.py list ${top}
                  OUTPUT_VARIABLE names RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "codegen/generate.py cannot list the ${top} layer's files")
  endif()
  string(REPLACE "\n" ";" names "${names}")
  foreach(name ${names})
    if(name)
      list(APPEND zelk_gen_${top}_outputs ${zelk_gen_${top}_dir}/${name})
    endif()
  endforeach()
  set(stamp ${PROJECT_BINARY_DIR}/gen/${top}.stamp)
  add_custom_command(
    OUTPUT ${stamp}
    BYPRODUCTS ${zelk_gen_${top}_outputs}
    COMMAND ${CMAKE_COMMAND} -E env ZELK_CLANG_FORMAT=${ZELK_CLANG_FORMAT}
            ${Python3_EXECUTABLE} ${zelk_gen_source}/generate.py ${top}=${zelk_gen_${top}_dir}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${zelk_gen_python} ${PROJECT_SOURCE_DIR}/.clang-format ${top_templates}
            ${zelk_gen_shared} ${PROJECT_SOURCE_DIR}/libzelk/status/status.def
            ${zelk_gen_requests}
    COMMENT "Generating the ${top} layer's files from codegen/members/"
    VERBATIM)
  add_custom_target(zelk_${top}_generated DEPENDS ${stamp})
endforeach()

# The IVI inherent interfaces: platform/ivi's generated header.
target_include_directories(zelk_platform PUBLIC ${zelk_gen_platform_dir})
add_dependencies(zelk_platform zelk_platform_generated)

# The facades of the inherent life cycle and the sub-drivers, which the session and every folder
# above it include; a generated source is compiled into the library of its folder.
target_include_directories(zelk_session PUBLIC ${zelk_gen_libzelk_dir})
add_dependencies(zelk_session zelk_libzelk_generated)
foreach(output ${zelk_gen_libzelk_outputs})
  if(output MATCHES "/libzelk/libzelk/([a-z]+)/[^/]*\\.cpp$")
    target_sources(zelk_${CMAKE_MATCH_1} PRIVATE ${output})
    add_dependencies(zelk_${CMAKE_MATCH_1} zelk_libzelk_generated)
  endif()
endforeach()

# The message table of driver/framework and the COM layer of driver/com.
target_include_directories(zelk_framework PUBLIC ${zelk_gen_driver_dir})
add_dependencies(zelk_framework zelk_driver_generated)

set(zelk_gen_sources ${zelk_gen_driver_outputs})
list(FILTER zelk_gen_sources INCLUDE REGEX "/driver/com/[^/]*\\.cpp$")
target_sources(zelk_com PRIVATE ${zelk_gen_sources})
add_dependencies(zelk_com zelk_driver_generated)

# The IVI-C layer includes its generated header and status table; the driver's shared library
# links with the generated version script, which exports only the table's functions and the COM
# server's entry points.
if(TARGET zelk_ivic)
  set(zelk_gen_ivic_sources ${zelk_gen_driver_outputs})
  list(FILTER zelk_gen_ivic_sources INCLUDE REGEX "/driver/ivic/[^/]*\\.cpp$")
  target_sources(zelk_ivic PRIVATE ${zelk_gen_ivic_sources})
  add_dependencies(zelk_ivic zelk_driver_generated)
endif()
set(ZELK_IVIC_VERSION_SCRIPT ${zelk_gen_driver_dir}/driver/ivic/zelkscanner.map)
