# tovanix_embed_version(<target>): puts the program's version block into the executable <target>,
# in the ELF section ".tovanix_version" that CFileVersionInfo reads back. The numbers come from the
# project version; InternalName and OriginalFileName are the target's name.
set(TOVANIX_SPECIAL_BUILD "" CACHE STRING "SpecialBuild text of the embedded version block")

function(tovanix_embed_version target)
  set(VERSION_TARGET ${target})
  set(VERSION_MAJOR ${PROJECT_VERSION_MAJOR})
  set(VERSION_MINOR ${PROJECT_VERSION_MINOR})
  set(VERSION_PATCH ${PROJECT_VERSION_PATCH})
  set(VERSION_TWEAK ${PROJECT_VERSION_TWEAK})
  foreach(part VERSION_MINOR VERSION_PATCH VERSION_TWEAK)
    if("${${part}}" STREQUAL "")
      set(${part} 0)
    endif()
  endforeach()
  set(VERSION_TEXT "${VERSION_MAJOR}.${VERSION_MINOR}.${VERSION_PATCH}.${VERSION_TWEAK}")
  set(VERSION_COMPANY "Tovanix")
  set(VERSION_PRODUCT "Tovanix")
  set(VERSION_DESCRIPTION "Tovanix (${target})")
  set(VERSION_COPYRIGHT "Copyright (C) The Tovanix developers")
  set(VERSION_COMMENTS "${PROJECT_DESCRIPTION}")
  set(VERSION_SPECIAL_BUILD "${TOVANIX_SPECIAL_BUILD}")
  # VS_FF_SPECIALBUILD when there is a special-build text.
  if(VERSION_SPECIAL_BUILD STREQUAL "")
    set(VERSION_FILE_FLAGS 0)
  else()
    set(VERSION_FILE_FLAGS 0x20)
  endif()
  # The texts go into C++ string literals.
  foreach(text VERSION_DESCRIPTION VERSION_COPYRIGHT VERSION_COMMENTS VERSION_SPECIAL_BUILD)
    string(REPLACE "\\" "\\\\" ${text} "${${text}}")
    string(REPLACE "\"" "\\\"" ${text} "${${text}}")
  endforeach()
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${target}_version_block.cpp)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version_block.cpp.in ${output} @ONLY)
  target_sources(${target} PRIVATE ${output})
endfunction()

# kProgramVersion for --version: one generated header that the programs link through this target.
configure_file(${CMAKE_CURRENT_LIST_DIR}/program_version.h.in ${PROJECT_BINARY_DIR}/generated/program_version.h
               @ONLY)
add_library(tovanix_program_version INTERFACE)
target_include_directories(tovanix_program_version INTERFACE ${PROJECT_BINARY_DIR}/generated)
