# The browser build, included by CMakeLists.txt under emscripten (scripts/web runs it):
# Io.js and Io.wasm beside our own index.html. The glyphs come from a table that the native
# build's glyph_table tool rendered.
set(IO_GLYPH_TABLE "" CACHE FILEPATH "C++ glyph table written by the native glyph_table tool")
if(NOT EXISTS "${IO_GLYPH_TABLE}")
  message(FATAL_ERROR "IO_GLYPH_TABLE must name the table glyph_table wrote (scripts/web does this)")
endif()

set(IO_TRANSLATIONS "" CACHE FILEPATH "C++ catalogue tables written by the native po_table tool")
if(NOT EXISTS "${IO_TRANSLATIONS}")
  message(FATAL_ERROR "IO_TRANSLATIONS must name the tables po_table wrote (scripts/web does this)")
endif()

# The same layers as the desktop (cmake/sources.cmake), the browser's platform instead of SDL's.
add_executable(Io ${io_browser_main} ${io_browser_sources} ${IO_GLYPH_TABLE} ${IO_TRANSLATIONS}
               ${io_base_sources} ${io_gif_sources} ${io_drawing_sources} ${io_backend_sources}
               ${io_window_sources} ${io_physics_sources} ${io_presentation_sources}
               ${io_run_sources} ${io_app_sources})
target_include_directories(Io PRIVATE ${CMAKE_SOURCE_DIR})
# The kernel ends the program and reports errors by exceptions.
target_compile_options(Io PRIVATE -fexceptions)
set(io_web_link
    -fexceptions
    -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
    -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=33554432
    "--pre-js=${CMAKE_SOURCE_DIR}/web/io_page.js"
    "--embed-file=${CMAKE_SOURCE_DIR}/data/beispiel.par@beispiel.par"
    "--embed-file=${CMAKE_SOURCE_DIR}/Io.inf@Io.inf"
    "--embed-file=${CMAKE_SOURCE_DIR}/Io.en.inf@Io.en.inf")
target_link_options(Io PRIVATE ${io_web_link})
set_target_properties(Io PROPERTIES SUFFIX ".js"
                      LINK_DEPENDS "${CMAKE_SOURCE_DIR}/web/io_page.js;${CMAKE_SOURCE_DIR}/data/beispiel.par;${CMAKE_SOURCE_DIR}/Io.inf;${CMAKE_SOURCE_DIR}/Io.en.inf")
# The page carries the fonts' licence notice: the OFL asks it of every copy of the glyphs.
file(READ ${CMAKE_SOURCE_DIR}/web/fonts-notice.txt IO_FONT_NOTICE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/fonts-notice.txt)
configure_file(web/index.html ${CMAKE_BINARY_DIR}/index.html @ONLY)
