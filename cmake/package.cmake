# Installing the library so that other projects find it: CMake package (vorlexConfig.cmake with a
# version file), pkg-config file, and executables that find the library installed beside them.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VORLEX_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/vorlex)

install(TARGETS vorlex vorlex_static EXPORT vorlexTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/vorlex.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT vorlexTargets NAMESPACE vorlex:: DESTINATION ${VORLEX_CMAKE_DIR})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/vorlexConfig.cmake.in
  ${PROJECT_BINARY_DIR}/vorlexConfig.cmake INSTALL_DESTINATION ${VORLEX_CMAKE_DIR})
# One major version keeps the ABI: find_package(vorlex 1.0) takes any 1.x at or above 1.0.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/vorlexConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/vorlexConfig.cmake ${PROJECT_BINARY_DIR}/vorlexConfigVersion.cmake
  DESTINATION ${VORLEX_CMAKE_DIR})

# Relative paths, so that an install with `cmake --install ... --prefix P` works wherever P is,
# whatever prefix the build was configured with.
function(vorlex_relative_path out from to)
  file(RELATIVE_PATH rel /prefix/${from} /prefix/${to})
  string(REGEX REPLACE "/$" "" rel "${rel}")
  if(rel STREQUAL "")
    set(rel .)
  endif()
  set(${out} ${rel} PARENT_SCOPE)
endfunction()

vorlex_relative_path(VORLEX_PC_TO_PREFIX ${CMAKE_INSTALL_LIBDIR}/pkgconfig .)
configure_file(${CMAKE_CURRENT_LIST_DIR}/vorlex.pc.in ${PROJECT_BINARY_DIR}/vorlex.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vorlex.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# Installed programs look for libvorlex.so.1 in the library directory next to their own.
vorlex_relative_path(VORLEX_BIN_TO_LIB ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_LIBDIR})
set(VORLEX_INSTALL_RPATH "$ORIGIN/${VORLEX_BIN_TO_LIB}")
if(NOT DEFINED CMAKE_INSTALL_RPATH)
  set(CMAKE_INSTALL_RPATH "${VORLEX_INSTALL_RPATH}")
endif()
