# Makes the folders of the tests anew (see ostrilan_test_own_folders):
#   cmake -DROOT=<folder> -DTESTS=<name>|<name>... -P OstrilanOwnFolders.cmake
# What an earlier run left there (a journal, a lock, a profile) is gone before the tests start.
if(NOT ROOT OR NOT IS_ABSOLUTE "${ROOT}")
  message(FATAL_ERROR "ROOT must be an absolute folder")
endif()
file(REMOVE_RECURSE "${ROOT}")
string(REPLACE "|" ";" tests "${TESTS}")
foreach(test IN LISTS tests)
  foreach(folder home state data config cache)
    file(MAKE_DIRECTORY "${ROOT}/${test}/${folder}")
  endforeach()
endforeach()
