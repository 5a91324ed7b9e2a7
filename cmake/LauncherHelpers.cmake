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
    add_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE ${ARGN} test_support GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "LAUNCHER_BIN_DIR=${CMAKE_BINARY_DIR}/bin;LAUNCHER_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  endforeach()
endfunction()
