add_executable(store_worker store_worker.cpp)
target_link_libraries(store_worker PRIVATE velbrook_foundation)

velbrook_add_test(test_shared_store SOURCES TestSharedStore.cpp TreeStateEncoder.cpp LABELS unit LIBS velbrook_foundation)
target_compile_definitions(test_shared_store PRIVATE STORE_WORKER="$<TARGET_FILE:store_worker>")
add_dependencies(test_shared_store store_worker)

velbrook_add_test(test_state_changes SOURCES TestStateChanges.cpp LABELS unit LIBS velbrook_foundation)

velbrook_add_test(test_state_file_format SOURCES TestStateFileFormat.cpp TreeStateEncoder.cpp LABELS unit LIBS velbrook_foundation)

# Its own executable: it stands in for the C library's write, fsync and rename.
velbrook_add_test(test_state_file_durability SOURCES TestStateFileDurability.cpp LABELS unit LIBS velbrook_foundation)
