# launcher_folder(NAME <target> [DEPS <targets...>])
# One library per source folder: every .cpp of the folder except *_test.cpp.
# The folder's *_test.cpp files form one GoogleTest binary, <target>_tests,
# registered with CTest. Tests run with the folder as nothing special: each
# test makes its own scratch folders.
function(launcher_folder)
  cmake_parse_arguments(LF "" "NAME" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB lf_all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB lf_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  set(lf_sources ${lf_all})
  if(lf_tests)
    list(REMOVE_ITEM lf_sources ${lf_tests})
  endif()
  add_library(${LF_NAME} STATIC ${lf_sources})
  target_include_directories(${LF_NAME} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${LF_NAME} PUBLIC ${LF_DEPS})
  if(lf_tests)
    add_executable(${LF_NAME}_tests ${lf_tests})
    # Test support and the test peers' fixtures are included as "testing/...".
    target_include_directories(${LF_NAME}_tests PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${LF_NAME}_tests PRIVATE ${LF_NAME} ${LF_TEST_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${LF_NAME}_tests PRIVATE
      LAUNCHER_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      LAUNCHER_BINARY_DIR="${PROJECT_BINARY_DIR}")
    gtest_discover_tests(${LF_NAME}_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endif()
endfunction()
