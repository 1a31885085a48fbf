# Cross build for Windows x64 on Debian: MinGW-w64 (GCC, posix threads) against an SDK of Qt and
# OpenSSL built for it (../shared/windows-sdk, or scripts/windows/sdk.sh). The SDK is an unpacked
# folder named by VEXOR_WINDOWS_SDK (a cache entry or the environment); scripts/windows/build.sh
# unpacks a .tar.xz first.
if(NOT VEXOR_WINDOWS_SDK AND DEFINED ENV{VEXOR_WINDOWS_SDK})
  set(VEXOR_WINDOWS_SDK "$ENV{VEXOR_WINDOWS_SDK}")
endif()
if(NOT VEXOR_WINDOWS_SDK OR NOT EXISTS "${VEXOR_WINDOWS_SDK}/mingw64.cmake")
  message(FATAL_ERROR "VEXOR_WINDOWS_SDK must name an unpacked Windows SDK folder (with mingw64.cmake)")
endif()
# try_compile projects read this file again; they learn the folder from the environment.
set(ENV{VEXOR_WINDOWS_SDK} "${VEXOR_WINDOWS_SDK}")
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VEXOR_WINDOWS_SDK)

include("${VEXOR_WINDOWS_SDK}/mingw64.cmake")
list(APPEND CMAKE_FIND_ROOT_PATH "${VEXOR_WINDOWS_SDK}/qt" "${VEXOR_WINDOWS_SDK}/openssl")
set(OPENSSL_ROOT_DIR "${VEXOR_WINDOWS_SDK}/openssl")
set(OPENSSL_USE_STATIC_LIBS TRUE)
# moc, rcc and uic come from the host's Qt of the same version.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
# Tests run the programs under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
