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
  # The layer graph, for the picture in docs/architecture.md and the test that keeps it in step.
  string(REPLACE "/" "_" node ${folder})
  set_property(GLOBAL PROPERTY TOVANIX_LAYER_NODE_${target} ${node})
  foreach(dep IN LISTS L_DEPS)
    get_property(dep_node GLOBAL PROPERTY TOVANIX_LAYER_NODE_${dep})
    if(dep_node)
      set_property(GLOBAL APPEND PROPERTY TOVANIX_LAYER_EDGES "${node} --> ${dep_node}")
    endif()
  endforeach()
endfunction()

# tovanix_write_layer_edges(<file>): one line "<layer> --> <layer it links>" per edge, sorted; a
# layer's name is its folder with '_' for '/'.
function(tovanix_write_layer_edges file)
  get_property(edges GLOBAL PROPERTY TOVANIX_LAYER_EDGES)
  list(SORT edges)
  list(JOIN edges "\n" text)
  file(WRITE ${file} "${text}\n")
endfunction()
