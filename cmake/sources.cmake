# Every source file of the program, by layer, lowest first, and what each platform adds.
# The native build (CMakeLists.txt) and the browser build (web/web.cmake) both take them from
# here; a new file is added to its layer's list.

set(io_base_sources base/cp1252.cpp base/executable.cpp base/numbers.cpp base/outputfile.cpp
    base/textfile.cpp base/translate.cpp)
set(io_gif_sources gif/gif.cpp gif/lzw.cpp gif/film.cpp)
set(io_drawing_sources kernel/drawing/canvas.cpp kernel/drawing/draw.cpp kernel/drawing/palette.cpp
    kernel/drawing/recorder.cpp kernel/drawing/snapshot.cpp kernel/drawing/text.cpp
    kernel/drawing/world.cpp)
set(io_backend_sources kernel/backend/headless_backend.cpp)
set(io_window_sources kernel/window/eingabe.cpp kernel/window/eingabe_draw.cpp
    kernel/window/fenstergraf.cpp kernel/window/message_box.cpp kernel/window/notices.cpp kernel/window/screen.cpp)
set(io_physics_sources simulation/physics/geometry.cpp simulation/physics/model.cpp
    simulation/physics/events.cpp simulation/physics/sky.cpp
    simulation/physics/marks.cpp
    simulation/physics/vsop87_data.cpp)
set(io_presentation_sources simulation/presentation/scene.cpp simulation/presentation/measure.cpp
    simulation/presentation/marks_page.cpp)
set(io_run_sources simulation/run/runcontrol.cpp simulation/run/eventlog.cpp
    simulation/run/observations.cpp)
set(io_app_sources simulation/app/batch.cpp simulation/app/cli.cpp simulation/app/setup.cpp
    simulation/app/marks_batch.cpp)

# The platforms. Each gives the drawing its glyphs and bitmap loader, and the program its table of
# backends (kernel/backend/platform.h) and its main().
# Desktop: FreeType and fontconfig for the glyphs, SDL for bitmaps and windows.
set(io_desktop_media_sources kernel/drawing/font_freetype.cpp kernel/backend/sdl_bitmap.cpp)
set(io_desktop_backend_sources kernel/backend/sdl_backend.cpp kernel/backend/x11_errors.cpp
    kernel/backend/platform_desktop.cpp)
set(io_desktop_main simulation/app/main.cpp)
# Browser: glyph tables rendered at build time, the page's canvas.
set(io_browser_sources web/font_table.cpp web/web_bitmap.cpp web/web_backend.cpp
    web/platform_web.cpp)
set(io_browser_main web/web_main.cpp)
