# The Windows build (scripts/windows, preset windows): the desktop's sources with Windows'
# platform files, SDL2 and FreeType linked in statically from IO_WINDOWS_DEPS, one Io.exe that
# needs nothing beside it but its fonts.
set(IO_WINDOWS_DEPS "" CACHE PATH "Prefix of SDL2 and FreeType built for Windows (scripts/windows)")
set(IO_TRANSLATIONS "" CACHE FILEPATH "C++ catalogue tables written by the native po_table tool")
if(NOT EXISTS "${IO_TRANSLATIONS}")
  message(FATAL_ERROR "IO_TRANSLATIONS must name the tables po_table wrote (scripts/windows does this)")
endif()
# The deps are a root of their own: the toolchain looks for libraries only under its roots.
list(APPEND CMAKE_FIND_ROOT_PATH ${IO_WINDOWS_DEPS})
find_package(SDL2 REQUIRED CONFIG)
find_package(Freetype REQUIRED)

set(win ${CMAKE_SOURCE_DIR}/kernel/backend/windows)
# The version as Windows writes it, four numbers.
set(IO_VERSION_QUAD ${PROJECT_VERSION}.0)
string(REPLACE "." "," IO_VERSION_COMMAS ${IO_VERSION_QUAD})
set(IO_DESCRIPTION "Die Lichtlaufzeit im Umlauf des Jupitermondes Io")
set(IO_MANIFEST ${CMAKE_BINARY_DIR}/Io.exe.manifest)
configure_file(${win}/Io.exe.manifest ${IO_MANIFEST} @ONLY)
# The icon from the same drawing as Linux's, in the sizes Windows picks from.
set(IO_ICON ${CMAKE_BINARY_DIR}/Io.ico)
set(icon_pngs)
foreach(size 16 24 32 48 64 256)
  list(APPEND icon_pngs ${CMAKE_BINARY_DIR}/icon/${size}.png)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/icon/${size}.png
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icon
    COMMAND rsvg-convert -w ${size} -h ${size} -o ${CMAKE_BINARY_DIR}/icon/${size}.png
            ${CMAKE_SOURCE_DIR}/packaging/io.svg
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/io.svg VERBATIM)
endforeach()
add_custom_command(OUTPUT ${IO_ICON}
  COMMAND convert ${icon_pngs} ${IO_ICON}
  DEPENDS ${icon_pngs} VERBATIM)
configure_file(${win}/Io.rc.in ${CMAKE_BINARY_DIR}/Io.rc @ONLY)
set_source_files_properties(${CMAKE_BINARY_DIR}/Io.rc PROPERTIES
  OBJECT_DEPENDS "${IO_ICON};${IO_MANIFEST}")

add_executable(Io WIN32 ${io_desktop_main} ${IO_TRANSLATIONS}
               ${io_base_sources} ${io_gif_sources} ${io_drawing_sources} ${io_backend_sources}
               ${io_window_sources} ${io_physics_sources} ${io_presentation_sources}
               ${io_run_sources} ${io_app_sources}
               kernel/drawing/font_freetype.cpp kernel/backend/sdl_bitmap.cpp
               kernel/backend/sdl_backend.cpp ${win}/platform_windows.cpp ${win}/posix.cpp
               ${CMAKE_BINARY_DIR}/Io.rc)
target_include_directories(Io PRIVATE ${CMAKE_SOURCE_DIR} ${win}/include)
# The POSIX calls the sources make, on Windows' C library, in every C++ source.
target_compile_options(Io PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-include ${win}/posix.h>)
# Our own main(), not SDL's.
# Files over 2 GB (a long film) need 64-bit offsets.
target_compile_definitions(Io PRIVATE SDL_MAIN_HANDLED _FILE_OFFSET_BITS=64)
set_source_files_properties(simulation/app/cli.cpp PROPERTIES
  COMPILE_DEFINITIONS IO_VERSION="${PROJECT_VERSION}")
target_link_libraries(Io PRIVATE SDL2::SDL2-static Freetype::Freetype)
# Alone: no DLL of the compiler's beside it. binmode.o opens every file in binary mode, as
# POSIX does: no CR added to a GIF or the log.
find_file(IO_BINMODE binmode.o PATHS /lib NO_DEFAULT_PATH REQUIRED)
target_link_options(Io PRIVATE -static -static-libgcc -static-libstdc++ -s ${IO_BINMODE})

# Beside Io.exe, as it is shipped: the sample file, the fonts.
file(GLOB sample_data CONFIGURE_DEPENDS data/*)
foreach(f IN LISTS sample_data)
  get_filename_component(name ${f} NAME)
  configure_file(${f} ${CMAKE_BINARY_DIR}/${name} COPYONLY)
endforeach()
set(IO_FONT_DIR /usr/share/fonts/truetype/liberation2 CACHE PATH "Debian's Liberation fonts")
foreach(face LiberationMono-Regular LiberationMono-Bold LiberationSans-Regular LiberationSans-Bold)
  configure_file(${IO_FONT_DIR}/${face}.ttf ${CMAKE_BINARY_DIR}/${face}.ttf COPYONLY)
endforeach()
