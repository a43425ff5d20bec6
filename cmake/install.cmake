include(CMakePackageConfigHelpers)

install(TARGETS dax EXPORT libdaxTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} FILES_MATCHING PATTERN "*.h")
# The register names libqor.h includes; the rest of lib/abi is the library's own.
install(FILES lib/abi/qor_registers.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT libdaxTargets NAMESPACE libdax:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/libdax)

configure_package_config_file(cmake/libdaxConfig.cmake.in
  ${PROJECT_BINARY_DIR}/libdaxConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/libdax)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/libdaxConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/libdaxConfig.cmake ${PROJECT_BINARY_DIR}/libdaxConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/libdax)

# The pkg-config file finds the installation relative to itself, so an installation can be moved
# or made under any prefix.
file(RELATIVE_PATH DAX_PC_PREFIX_FROM_PCDIR "${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig" "${CMAKE_INSTALL_PREFIX}")
configure_file(cmake/libdax.pc.in ${PROJECT_BINARY_DIR}/libdax.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/libdax.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
