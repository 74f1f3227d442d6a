# The catalogues po/xx.po become constant tables at build time (tools/po_table): the window's
# and the terminal's texts into the library, the page's texts into a script for the browser.
add_executable(po_table tools/po_table.cpp base/cp1252.cpp)
target_include_directories(po_table PRIVATE ${CMAKE_SOURCE_DIR})
file(GLOB io_po_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/po/*.po)
set(IO_TRANSLATIONS_CPP ${CMAKE_BINARY_DIR}/gen/translations.cpp)
set(IO_TRANSLATIONS_JS ${CMAKE_BINARY_DIR}/gen/io_texts.js)
add_custom_command(
  OUTPUT ${IO_TRANSLATIONS_CPP} ${IO_TRANSLATIONS_JS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/gen
  COMMAND po_table ${CMAKE_SOURCE_DIR}/po/utf8-sources ${IO_TRANSLATIONS_CPP} ${IO_TRANSLATIONS_JS}
          ${io_po_files}
  COMMAND ${CMAKE_COMMAND} -E touch ${IO_TRANSLATIONS_CPP} ${IO_TRANSLATIONS_JS}
  DEPENDS po_table ${io_po_files} ${CMAKE_SOURCE_DIR}/po/utf8-sources
  COMMENT "Catalogues po/*.po -> tables"
  VERBATIM)
