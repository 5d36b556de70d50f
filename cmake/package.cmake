# The Debian package of the SDK: `make deb` (cpack -G DEB in build/) gives
# build/packages/ostrevin-sdk_VERSION_amd64.deb, with what
# `cmake --install` puts into a prefix (cmake/install.cmake) under /usr.
# Its dependencies are worked out from the binaries by dpkg-shlibdeps
# (dpkg-dev), and a plugin's panel needs the headers of the Dear ImGui the
# host was built with, Debian's (libimgui-dev). Every installed path is
# relative, so the unpacked package (dpkg -x) works from any folder too.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ostrevin-sdk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quorbel")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Stand-in modding host and SDK for building and testing car-football plugins")
set(CPACK_PACKAGE_DESCRIPTION "ostrevin-host, a stand-in for the game's modding host (console, overlay,
validator), and the SDK that plugin modules are built with: headers,
libpluginsdk, a CMake package (find_package(OstrevinSDK)) and a pkg-config
file (ostrevin-sdk). Quorbel, a plugin, comes in the host's plugins folder,
/usr/lib/ostrevin/plugins, where the host finds it by name.")
set(CPACK_PACKAGE_CONTACT "Quorbel developers <quorbel@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The SDK's own library, which the host links, is in the package itself.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/lib)
if(NOT OSTREVIN_IMGUI_INSTALLED)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libimgui-dev")
endif()
# locales: what localedef reads to make the validator's decimal-comma locale.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cmake, g++, pkg-config, locales")
include(CPack)
