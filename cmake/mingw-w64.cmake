# Cross-compiling for Windows x86-64 with Debian's MinGW-w64, posix thread
# model (the one whose C++ runtime has std::thread and std::mutex).
#   cmake --preset windows
# or: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake ...
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLET}-windres)
set(CMAKE_AR ${MINGW_TRIPLET}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${MINGW_TRIPLET}-ranlib CACHE FILEPATH "")
set(CMAKE_OBJCOPY ${MINGW_TRIPLET}-objcopy CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Installed with a Windows SDK (lib/cmake/OstrevinSDK/ of its prefix), this
# file also roots searches in that prefix, so that CMAKE_PREFIX_PATH=PREFIX
# (or nothing at all) finds the SDK's own package: a path already under a
# root is searched as it is, and the sysroot above still gives the
# compiler's headers and libraries. In the source tree there is no such
# prefix.
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/OstrevinSDKConfig.cmake)
  get_filename_component(_ostrevin_sdk_prefix ${CMAKE_CURRENT_LIST_DIR}/../../.. ABSOLUTE)
  list(APPEND CMAKE_FIND_ROOT_PATH ${_ostrevin_sdk_prefix})
endif()
