# bench_window: the main window's key-press-to-repaint and start-to-first-paint times over
# generated dictionaries (see bench/README.md).
if(TOLVARIN_BUILD_GUI)
    add_executable(bench_window ${CMAKE_CURRENT_LIST_DIR}/bench_window.cpp)
    target_link_libraries(bench_window PRIVATE tolvarin_window jet)
endif()
