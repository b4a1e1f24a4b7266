# What `cmake --install` puts under the prefix:
#
#   lib/libzelkscanner.so.0.1.0, .so.0 (the SONAME), .so     the driver, without debug information
#   include/ZELKScanner.h                                     the IVI-C header (self-contained)
#   bin/zelk-sim, bin/demo, bin/discover                      the simulator and the two examples
#   lib/cmake/ZELKScanner/                                    find_package(ZELKScanner) gives the
#                                                             imported target ZELKScanner::zelkscanner
#   lib/pkgconfig/zelkscanner.pc                              pkg-config --cflags --libs zelkscanner
#   share/doc/zelkscanner/                                    the user documents of docs/ and the
#                                                             example mainframe descriptions for
#                                                             zelk-sim (mainframes/)
#
# Installing needs the library, zelk-sim, demo and discover built (scripts/build and scripts/demo
# build them all). A build that lacks one installs nothing: the first rule stops the install and
# names the targets to build.
# The build tree keeps its debug information; the installed files are stripped of it. The package
# configuration and the pkg-config file find the prefix from where they lie, so an installed tree
# may be moved or installed with another --prefix than the one configured.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(zelk_header_dir ${PROJECT_BINARY_DIR}/gen/driver/driver/ivic)
set(zelk_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/ZELKScanner)
set(zelk_pkgconfig_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
set(zelk_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/zelkscanner)
set(zelk_installed_programs zelk-sim demo discover)
set(zelk_installed_targets zelkscanner ${zelk_installed_programs})

set_target_properties(zelkscanner PROPERTIES VERSION ${PROJECT_VERSION}
                      SOVERSION ${PROJECT_VERSION_MAJOR})
target_include_directories(zelkscanner INTERFACE $<BUILD_INTERFACE:${zelk_header_dir}>
                           $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
# zelk-sim's help names the installed documents, found from its own folder.
file(RELATIVE_PATH zelk_doc_from_bin /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${zelk_doc_dir})
target_compile_definitions(zelk-sim PRIVATE ZELK_DOC_DIR_FROM_BIN="${zelk_doc_from_bin}"
                                            ZELK_INSTALL_DOC_DIR="${zelk_doc_dir}")
# The installed demo finds the installed library beside its own folder.
set_target_properties(demo PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")

# First of all rules: every file built for the install is there, else nothing is copied.
set(zelk_built_check "")
foreach(target ${zelk_installed_targets})
  string(APPEND zelk_built_check "
  if(NOT EXISTS [[$<TARGET_FILE:${target}>]])
    list(APPEND zelk_unbuilt ${target})
  endif()")
endforeach()
install(CODE "
  set(zelk_unbuilt)${zelk_built_check}
  if(NOT EXISTS [[${zelk_header_dir}/ZELKScanner.h]])
    list(APPEND zelk_unbuilt zelkscanner)
  endif()
  if(zelk_unbuilt)
    list(REMOVE_DUPLICATES zelk_unbuilt)
    list(JOIN zelk_unbuilt \" \" zelk_unbuilt)
    message(FATAL_ERROR \"${PROJECT_BINARY_DIR} has not built \${zelk_unbuilt}: nothing was \"
                        \"installed. Build it first: cmake --build ${PROJECT_BINARY_DIR} \"
                        \"--target \${zelk_unbuilt}\")
  endif()")

install(TARGETS zelkscanner EXPORT ZELKScannerTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${zelk_header_dir}/ZELKScanner.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS ${zelk_installed_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/scan-lists.md ${PROJECT_SOURCE_DIR}/docs/options.md
              ${PROJECT_SOURCE_DIR}/docs/errors.md ${PROJECT_SOURCE_DIR}/docs/selectors.md
              ${PROJECT_SOURCE_DIR}/docs/simulator.md
        DESTINATION ${zelk_doc_dir})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/mainframes DESTINATION ${zelk_doc_dir})

install(EXPORT ZELKScannerTargets NAMESPACE ZELKScanner:: DESTINATION ${zelk_cmake_dir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/ZELKScannerConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/install/ZELKScannerConfig.cmake
                              INSTALL_DESTINATION ${zelk_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/install/ZELKScannerConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/install/ZELKScannerConfig.cmake
              ${PROJECT_BINARY_DIR}/install/ZELKScannerConfigVersion.cmake
        DESTINATION ${zelk_cmake_dir})

# pkg-config: the prefix is the .pc file's folder less the folders below the prefix.
file(RELATIVE_PATH zelk_pc_up /prefix/${zelk_pkgconfig_dir} /prefix)
string(REGEX REPLACE "/$" "" zelk_pc_up "${zelk_pc_up}")
set(ZELK_PC_PREFIX "\${pcfiledir}/${zelk_pc_up}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/zelkscanner.pc.in ${PROJECT_BINARY_DIR}/install/zelkscanner.pc
               @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/install/zelkscanner.pc DESTINATION ${zelk_pkgconfig_dir})

# Strip what was installed; the copies in the build tree keep their debug information.
set(zelk_installed_binaries ${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:zelkscanner>)
foreach(program ${zelk_installed_programs})
  list(APPEND zelk_installed_binaries ${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${program}>)
endforeach()
install(CODE "
  foreach(file ${zelk_installed_binaries})
    if(NOT IS_ABSOLUTE \"\${file}\")
      set(file \"\${CMAKE_INSTALL_PREFIX}/\${file}\")
    endif()
    execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \"\$ENV{DESTDIR}\${file}\"
                    RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR \"could not strip \$ENV{DESTDIR}\${file}\")
    endif()
  endforeach()")
