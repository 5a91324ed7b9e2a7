# LZO for the Windows build: Debian has no mingw build of liblzo2, so the
# library is compiled from Debian's own source package, fetched once through
# a private apt state and cached under the build folder.
set(LZO_WORK_DIR ${CMAKE_BINARY_DIR}/_deps/lzo2)
file(GLOB LZO_SOURCE_DIR LIST_DIRECTORIES true ${LZO_WORK_DIR}/src/lzo2-*)
if(NOT LZO_SOURCE_DIR OR NOT EXISTS ${LZO_SOURCE_DIR}/src/lzo1x_d2.c)
  message(STATUS "Fetching Debian's lzo2 source package into ${LZO_WORK_DIR}")
  execute_process(
    COMMAND sh ${CMAKE_SOURCE_DIR}/cmake/fetch-debian-source.sh lzo2 ${LZO_WORK_DIR}
    RESULT_VARIABLE fetch_result OUTPUT_QUIET)
  if(NOT fetch_result EQUAL 0)
    message(FATAL_ERROR "Could not fetch the lzo2 source package (see the messages above)")
  endif()
  file(GLOB LZO_SOURCE_DIR LIST_DIRECTORIES true ${LZO_WORK_DIR}/src/lzo2-*)
endif()
list(GET LZO_SOURCE_DIR 0 LZO_SOURCE_DIR)
file(GLOB lzo_srcs ${LZO_SOURCE_DIR}/src/*.c)
add_library(lzo2_static STATIC ${lzo_srcs})
target_include_directories(lzo2_static SYSTEM PUBLIC ${LZO_SOURCE_DIR}/include)
target_include_directories(lzo2_static PRIVATE ${LZO_SOURCE_DIR}/src)
target_compile_options(lzo2_static PRIVATE -w)
set(LZO2_LIBRARY lzo2_static CACHE STRING "LZO library (built from source)" FORCE)

# The LZMA SDK's C sources build for Windows as they are; their headers are
# reached as <lzma/...> without putting all of /usr/include on the path.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/_deps/sdk-include)
file(CREATE_LINK /usr/include/lzma ${CMAKE_BINARY_DIR}/_deps/sdk-include/lzma SYMBOLIC)
include_directories(SYSTEM ${CMAKE_BINARY_DIR}/_deps/sdk-include)
