# Small helpers shared by the folders' CMakeLists: a static library made of
# every source file in a folder, so that adding a file needs no build edit.

# launcher_library(NAME DIR DEPS...): a static library of DIR/*.cc (and *.c).
function(launcher_library name dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cc ${dir}/*.c)
  if(NOT srcs)
    # An empty folder still gives a library so that dependents link.
    set(srcs ${CMAKE_SOURCE_DIR}/cmake/empty.cc)
  endif()
  add_library(${name} STATIC ${srcs})
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()

# launcher_tests(DIR LIBS...): one GoogleTest program per DIR/*_test.cc,
# named <folder>_<file>, registered with CTest test by test.
function(launcher_tests dir)
  get_filename_component(folder ${dir} NAME)
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/*_test.cc)
  foreach(src ${tests})
    get_filename_component(base ${src} NAME_WE)
    set(target ${folder}_${base})
    # Tests that fork, signal or start Linux peers themselves don't build
    # for Windows (LAUNCHER_POSIX_ONLY_TESTS, folder/name_test).
    if(WIN32 AND "${folder}/${base}" IN_LIST LAUNCHER_POSIX_ONLY_TESTS)
      continue()
    endif()
    add_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE ${ARGN} test_support GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    # Cases that need a Linux peer (a shell, python3, md5sum) or POSIX mode
    # bits are left out of the Windows run (LAUNCHER_POSIX_ONLY_CASES).
    set(filter)
    set(discovery_timeout 60)
    if(WIN32 AND LAUNCHER_POSIX_ONLY_CASES)
      list(JOIN LAUNCHER_POSIX_ONLY_CASES ":" cases)
      set(filter TEST_FILTER "-${cases}")
    endif()
    if(CMAKE_CROSSCOMPILING_EMULATOR)
      set(discovery_timeout 180)
    endif()
    # Windows' named mutexes and windows belong to the whole session, not to
    # a test's runtime folder: tests that use them run one at a time there.
    # (The lock goes first: the properties are flattened into one list, in
    # which the environment's two variables would swallow it.)
    set(session_lock)
    if(WIN32 AND folder IN_LIST LAUNCHER_SESSION_TEST_FOLDERS)
      set(session_lock RESOURCE_LOCK windows_session)
    endif()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT ${discovery_timeout} ${filter}
      PROPERTIES ${session_lock}
      ENVIRONMENT "LAUNCHER_BIN_DIR=${CMAKE_BINARY_DIR}/bin;LAUNCHER_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  endforeach()
endfunction()
