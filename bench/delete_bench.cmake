# Deletion throughput (plain and trash) of the batch engine: delete_bench [count] [plain|trash]
add_executable(delete_bench ${CMAKE_CURRENT_LIST_DIR}/delete_bench.cpp)
target_link_libraries(delete_bench PRIVATE platform)
purlox_warnings(delete_bench)
