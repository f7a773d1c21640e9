# Sources include headers as "<folder>/<file>.h", but no target sees the repository root: each
# library (and each program with headers of its own) gets an include root of its own in the build
# tree that holds only a link to its folder. A target sees its own root and the roots of the layers
# it links, nothing else, so an include of a layer that is not a dependency (such as "app/..." from
# commands/) names a missing file and fails the build.

# tovanix_include_root(<target> <folder> <PUBLIC|PRIVATE>): gives <target> the root that shows <folder>.
function(tovanix_include_root target folder scope)
  set(root ${PROJECT_BINARY_DIR}/include-roots/${target})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  target_include_directories(${target} ${scope} ${root})
endfunction()

# tovanix_add_layer(<target> <folder> SOURCES ... [DEPS ...]): the static library of one folder.
function(tovanix_add_layer target folder)
  cmake_parse_arguments(L "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${target} STATIC ${L_SOURCES})
  tovanix_include_root(${target} ${folder} PUBLIC)
  target_link_libraries(${target} PUBLIC ${L_DEPS})
  tovanix_set_warnings(${target})
endfunction()
