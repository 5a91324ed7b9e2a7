# Cross-compiles for 64-bit Windows with Debian's mingw-w64, the "-posix"
# thread model (the win32 one has no std::thread or std::mutex), statically
# linked (Wine ends a program that misses the compiler's DLLs without a
# word). Tests run under Wine (CMAKE_CROSSCOMPILING_EMULATOR).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_C_FLAGS_INIT "-DUNICODE -D_UNICODE -DWIN32_LEAN_AND_MEAN -DNOMINMAX")
set(CMAKE_CXX_FLAGS_INIT "-DUNICODE -D_UNICODE -DWIN32_LEAN_AND_MEAN -DNOMINMAX")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -municode")
# The compiler checks build libraries: their test programs have no wmain.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
# wine64 itself: the "wine" wrapper complains about a missing 32-bit Wine.
find_program(LAUNCHER_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(LAUNCHER_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${LAUNCHER_WINE})
endif()

# Everything links statically: take zlib's archive, not its import library.
set(ZLIB_USE_STATIC_LIBS ON)
