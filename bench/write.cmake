# bench_write: single durable changes (update, delete) in a 50,000-entry dictionary.
add_executable(bench_write ${CMAKE_CURRENT_LIST_DIR}/bench_write.cpp)
target_link_libraries(bench_write PRIVATE jet)
