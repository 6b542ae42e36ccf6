# Sources of a folder: the portable files and the ones of this platform, chosen by suffix.
function(ostrilan_platform_sources out dir)
  file(GLOB all CONFIGURE_DEPENDS "${dir}/*.cpp")
  set(chosen)
  foreach(f IN LISTS all)
    if(f MATCHES "_win\\.cpp$")
      if(WIN32)
        list(APPEND chosen "${f}")
      endif()
    elseif(f MATCHES "_posix\\.cpp$")
      if(NOT WIN32)
        list(APPEND chosen "${f}")
      endif()
    else()
      list(APPEND chosen "${f}")
    endif()
  endforeach()
  set(${out} ${chosen} PARENT_SCOPE)
endfunction()

# Every test runs with a home, state, data, config and cache folder of its own in the build
# tree, never the caller's: a journal pending in the caller's private folder is never applied
# and no test sees another's files. Under Wine the programs' local application data folder is
# the test's data folder (the prefix's shell folder names OSTRILAN_LOCAL_APPDATA, see
# scripts/wine-env.sh). The fixture own_folders (tests/CMakeLists.txt) makes them anew each run.
set(OSTRILAN_TEST_FOLDERS ${CMAKE_BINARY_DIR}/test-folders)
function(ostrilan_test_own_folders name)
  set(base ${OSTRILAN_TEST_FOLDERS}/${name})
  set(env HOME=set:${base}/home XDG_STATE_HOME=set:${base}/state XDG_DATA_HOME=set:${base}/data
          XDG_CONFIG_HOME=set:${base}/config XDG_CACHE_HOME=set:${base}/cache)
  if(WIN32)
    string(REPLACE "/" "\\" data "Z:${base}/data")
    list(APPEND env "OSTRILAN_LOCAL_APPDATA=set:${data}")
  endif()
  # A property of its own, so a test that sets ENVIRONMENT keeps these.
  set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT_MODIFICATION ${env})
  set_property(TEST ${name} APPEND PROPERTY FIXTURES_REQUIRED ostrilan_own_folders)
  set_property(GLOBAL APPEND PROPERTY OSTRILAN_TESTS_WITH_OWN_FOLDERS ${name})
endfunction()

# add_test for every test: the same arguments, and the test's own folders.
function(ostrilan_add_test name)
  add_test(NAME ${name} ${ARGN})
  ostrilan_test_own_folders(${name})
endfunction()

# One test binary, one ctest entry; under the cross build ctest runs it through Wine.
function(ostrilan_add_gtest name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} ostrilan_test_support GTest::gtest_main)
  if(NOT WIN32)
    # The same folders when it is started by hand.
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/own_folders_posix.cpp)
    target_compile_definitions(${name} PRIVATE OSTRILAN_TEST_FOLDER_BASE="${OSTRILAN_TEST_FOLDERS}/${name}")
  endif()
  ostrilan_add_test(${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
endfunction()

# A window test (Windows only): its own main, run in a Wine virtual desktop of its own,
# which does not pass the exit code on, so the result comes back through a file.
function(ostrilan_add_gui_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/tests/gui/gui_main.cpp)
  target_link_libraries(${name} PRIVATE ${T_LIBS} ostrilan_gui_driver ostrilan_test_support GTest::gtest)
  ostrilan_add_test(${name} COMMAND bash ${PROJECT_SOURCE_DIR}/tests/gui/run_in_desktop.sh $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES TIMEOUT 300)
endfunction()
