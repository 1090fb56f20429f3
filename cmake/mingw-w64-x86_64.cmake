# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 compilers. The posix thread model
# is the one Qt 6 and our threads need (std::thread, std::mutex); MinGW's long double is the
# 80-bit extended type of the calibration arithmetic.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_PREFIX_PATH="<qt>;<hidapi>"
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(_korl_triple x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${_korl_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_korl_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_korl_triple}-windres)
set(CMAKE_AR /usr/bin/${_korl_triple}-ar CACHE FILEPATH "Archiver")
set(CMAKE_RANLIB /usr/bin/${_korl_triple}-ranlib CACHE FILEPATH "Ranlib")

# Libraries, headers and packages only from the MinGW sysroot and the kits named in
# CMAKE_PREFIX_PATH; programs (moc, uic, rcc, icotool) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${_korl_triple} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
