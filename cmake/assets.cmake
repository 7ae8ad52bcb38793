# Placeholder until the embedded-asset build lands: an empty table.
add_library(orv_assets STATIC src/assets/asset_table_placeholder.cpp)
target_link_libraries(orv_assets PUBLIC orv_portable_deps)
