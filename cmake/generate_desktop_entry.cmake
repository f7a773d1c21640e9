# cmake -DSTRINGS_DIR=<dir> -DTEMPLATE=<.desktop.in> -DOUTPUT=<.desktop> -P generate_desktop_entry.cmake
# The entry's generic name is the window's title, string 116, in every language of the string tables,
# so the menu speaks the program's own languages.
cmake_minimum_required(VERSION 3.25)

# Language identifier of each table -> freedesktop locale name. 1046 is the table the Portuguese
# menu entry loads, so it stands for Portuguese in general.
set(locale_1028 zh_TW)
set(locale_1031 de)
set(locale_1034 es)
set(locale_1036 fr)
set(locale_1040 it)
set(locale_1041 ja)
set(locale_1043 nl)
set(locale_1045 pl)
set(locale_1046 pt)
set(locale_1049 ru)
set(locale_1054 th)
set(locale_2052 zh_CN)

file(READ ${STRINGS_DIR}/1033.json english)
string(JSON GENERIC_NAME GET "${english}" 116)
file(GLOB tables ${STRINGS_DIR}/*.json)
list(SORT tables)
set(GENERIC_NAMES "")
foreach(table ${tables})
  get_filename_component(lcid ${table} NAME_WE)
  if(lcid STREQUAL "1033")
    continue()
  endif()
  if(NOT DEFINED locale_${lcid})
    message(FATAL_ERROR "${table}: no locale name for language ${lcid} in ${CMAKE_CURRENT_LIST_FILE}")
  endif()
  file(READ ${table} json)
  string(JSON text GET "${json}" 116)
  string(APPEND GENERIC_NAMES "GenericName[${locale_${lcid}}]=${text}\n")
endforeach()
string(STRIP "${GENERIC_NAMES}" GENERIC_NAMES)
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
