# Cross-compiling for 64-bit Windows with Debian's MinGW-w64, the POSIX-threads flavour (std::thread
# and std::mutex need it; the win32 flavour has neither in GCC 12).
#
# The libraries come from the folder scripts/windows-sysroot builds, named by
# VANTOREL_WINDOWS_SYSROOT (a cache entry or the environment: CMake's checks in try_compile see
# only the environment). Programs (moc, rcc, pkg-config) are the host's; headers, libraries and
# CMake packages only ever the target's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VANTOREL_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${VANTOREL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VANTOREL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VANTOREL_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${VANTOREL_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${VANTOREL_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT VANTOREL_WINDOWS_SYSROOT AND DEFINED ENV{VANTOREL_WINDOWS_SYSROOT})
  set(VANTOREL_WINDOWS_SYSROOT "$ENV{VANTOREL_WINDOWS_SYSROOT}")
endif()
if(VANTOREL_WINDOWS_SYSROOT)
  set(ENV{VANTOREL_WINDOWS_SYSROOT} "${VANTOREL_WINDOWS_SYSROOT}")
  # pkg-config reads the sysroot's .pc files and never the host's.
  set(ENV{PKG_CONFIG_LIBDIR} "${VANTOREL_WINDOWS_SYSROOT}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
endif()

set(CMAKE_FIND_ROOT_PATH ${VANTOREL_WINDOWS_SYSROOT} /usr/${VANTOREL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Qt's build tools (moc, rcc, uic) are the host's Qt of the same version.
set(QT_HOST_PATH /usr CACHE PATH "")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")

# CTest runs the test executables under Wine (scripts/test-windows sets up its prefix and the
# DLL search path).
set(CMAKE_CROSSCOMPILING_EMULATOR wine CACHE STRING "")
