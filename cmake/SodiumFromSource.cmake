# Ed25519 for the Windows build: Debian has no mingw build of libsodium, so
# the few C files of its Ed25519 signer and verifier and of SHA-512 are
# compiled from Debian's own source package, fetched once through a private
# apt state and cached under the build folder (as LZO is). A small shim
# gives the helpers those files call; random numbers are never needed, as
# keys are made on Linux.
set(SODIUM_WORK_DIR ${CMAKE_BINARY_DIR}/_deps/libsodium)
file(GLOB SODIUM_SOURCE_DIR LIST_DIRECTORIES true ${SODIUM_WORK_DIR}/src/libsodium-*)
set(sodium_probe src/libsodium/crypto_sign/ed25519/ref10/open.c)
if(NOT SODIUM_SOURCE_DIR OR NOT EXISTS ${SODIUM_SOURCE_DIR}/${sodium_probe})
  message(STATUS "Fetching Debian's libsodium source package into ${SODIUM_WORK_DIR}")
  execute_process(
    COMMAND sh ${CMAKE_SOURCE_DIR}/cmake/fetch-debian-source.sh libsodium ${SODIUM_WORK_DIR}
    RESULT_VARIABLE fetch_result OUTPUT_QUIET)
  if(NOT fetch_result EQUAL 0)
    message(FATAL_ERROR "Could not fetch the libsodium source package (see the messages above)")
  endif()
  file(GLOB SODIUM_SOURCE_DIR LIST_DIRECTORIES true ${SODIUM_WORK_DIR}/src/libsodium-*)
endif()
list(GET SODIUM_SOURCE_DIR 0 SODIUM_SOURCE_DIR)
set(sodium_src ${SODIUM_SOURCE_DIR}/src/libsodium)
add_library(sodium_ed25519 STATIC
  ${sodium_src}/crypto_sign/ed25519/ref10/open.c
  ${sodium_src}/crypto_sign/ed25519/ref10/sign.c
  ${sodium_src}/crypto_sign/ed25519/ref10/keypair.c
  ${sodium_src}/crypto_core/ed25519/ref10/ed25519_ref10.c
  ${sodium_src}/crypto_hash/sha512/cp/hash_sha512_cp.c
  ${sodium_src}/crypto_verify/sodium/verify.c
  ${CMAKE_SOURCE_DIR}/cmake/sodium_shim.c)
target_include_directories(sodium_ed25519 SYSTEM PUBLIC ${sodium_src}/include)
target_include_directories(sodium_ed25519 PRIVATE ${sodium_src}/include/sodium
                                                  ${sodium_src}/include/sodium/private)
# The library's own configure step would define these; the files compiled
# here need no other setting.
target_compile_definitions(sodium_ed25519 PRIVATE CONFIGURED=1)
target_compile_options(sodium_ed25519 PRIVATE -w -O2)
