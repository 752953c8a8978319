# bench_filters: the entry table's two filters over generated rows held in memory.
find_package(benchmark REQUIRED)
add_executable(bench_filters ${CMAKE_CURRENT_LIST_DIR}/bench_filters.cpp)
target_link_libraries(bench_filters PRIVATE platform_db tolvarin_data benchmark::benchmark)
