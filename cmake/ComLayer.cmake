# The COM interface layer is generated at build time from the member table driver/gen/members.py
# by driver/gen/generate.py (Python 3 with Jinja2, both Debian packages that scripts/setup
# installs). Outputs go to the build tree under gen/driver/com and are included as
# "driver/com/gen_*.h"; nothing generated is checked in. The generator rewrites only files whose
# text changed, so the stamp alone moves on every run and unchanged headers compile nothing.

find_package(Python3 REQUIRED COMPONENTS Interpreter)
execute_process(COMMAND ${Python3_EXECUTABLE} -c "import jinja2"
                RESULT_VARIABLE zelk_jinja_missing OUTPUT_QUIET ERROR_QUIET)
if(zelk_jinja_missing)
  message(FATAL_ERROR "${Python3_EXECUTABLE} cannot import jinja2, which generates the COM "
                      "interface layer: install python3-jinja2 (scripts/setup does)")
endif()

set(zelk_gen_source ${PROJECT_SOURCE_DIR}/driver/gen)
set(zelk_gen_dir ${PROJECT_BINARY_DIR}/gen)
file(GLOB zelk_gen_templates CONFIGURE_DEPENDS ${zelk_gen_source}/templates/*.j2)
set(zelk_gen_outputs "")
foreach(template ${zelk_gen_templates})
  get_filename_component(name ${template} NAME)
  string(REGEX REPLACE "\\.j2$" "" name ${name})
  list(APPEND zelk_gen_outputs ${zelk_gen_dir}/driver/com/${name})
endforeach()
set(zelk_gen_stamp ${zelk_gen_dir}/driver/com/generated.stamp)

add_custom_command(
  OUTPUT ${zelk_gen_stamp}
  BYPRODUCTS ${zelk_gen_outputs}
  COMMAND ${Python3_EXECUTABLE} ${zelk_gen_source}/generate.py ${zelk_gen_dir}
  COMMAND ${CMAKE_COMMAND} -E touch ${zelk_gen_stamp}
  DEPENDS ${zelk_gen_source}/generate.py ${zelk_gen_source}/members.py ${zelk_gen_templates}
  COMMENT "Generating the COM interface layer from driver/gen/members.py"
  VERBATIM)
add_custom_target(zelk_com_generated DEPENDS ${zelk_gen_stamp})

set(zelk_gen_sources ${zelk_gen_outputs})
list(FILTER zelk_gen_sources INCLUDE REGEX "\\.cpp$")
target_sources(zelk_com PRIVATE ${zelk_gen_sources})
target_include_directories(zelk_com PUBLIC ${zelk_gen_dir})
add_dependencies(zelk_com zelk_com_generated)
