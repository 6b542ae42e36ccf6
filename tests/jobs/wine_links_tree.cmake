# Makes a tree with Unix links to a file and to a folder outside it, as a Linux user would,
# for the walk under Wine (which shows them as a file and a folder):
#   cmake -DROOT=<folder> -P wine_links_tree.cmake
if(NOT ROOT OR NOT IS_ABSOLUTE "${ROOT}")
  message(FATAL_ERROR "ROOT must be an absolute folder")
endif()
file(REMOVE_RECURSE "${ROOT}")
file(WRITE "${ROOT}/outside/secret.txt" "outside the tree")
file(WRITE "${ROOT}/outside/folder/deep.txt" "outside the tree, in a folder")
file(WRITE "${ROOT}/tree/plain.txt" "in the tree")
file(WRITE "${ROOT}/tree/sub/inner.txt" "in the tree, in a folder")
file(CREATE_LINK "${ROOT}/outside/secret.txt" "${ROOT}/tree/to-file" SYMBOLIC)
file(CREATE_LINK "${ROOT}/outside/folder" "${ROOT}/tree/to-folder" SYMBOLIC)
file(CREATE_LINK "../../outside/secret.txt" "${ROOT}/tree/sub/relative" SYMBOLIC)
