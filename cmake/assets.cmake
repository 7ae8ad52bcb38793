# The embedded interface: Vite builds web/ into this build tree's own folder,
# tools/embed-assets compresses every file into a generated C++ table, and
# orv_assets compiles it with the lookup and the decoder.
find_program(ORV_NODE node REQUIRED)
find_program(ORV_NPM npm REQUIRED)

set(ORV_WEB_DIR ${CMAKE_SOURCE_DIR}/web)
# Per build tree, so several build trees never share one output folder.
set(ORV_WEB_DIST_DIR ${CMAKE_BINARY_DIR}/web-dist)
set(ORV_ASSET_TABLE ${ORV_GENERATED_DIR}/asset_table.cpp)
set(ORV_ASSET_MANIFEST ${ORV_GENERATED_DIR}/asset_manifest.json)

# Interface sources, without node_modules and build output (globbing
# node_modules at every build would be slow); unit tests do not reach the bundle.
file(GLOB ORV_WEB_TOP_FILES CONFIGURE_DEPENDS
  ${ORV_WEB_DIR}/*.ts ${ORV_WEB_DIR}/*.tsx ${ORV_WEB_DIR}/*.css ${ORV_WEB_DIR}/index.html
  ${ORV_WEB_DIR}/package.json ${ORV_WEB_DIR}/package-lock.json)
file(GLOB ORV_WEB_CHILDREN LIST_DIRECTORIES true ${ORV_WEB_DIR}/*)
set(ORV_WEB_SOURCES ${ORV_WEB_TOP_FILES})
foreach(child IN LISTS ORV_WEB_CHILDREN)
  get_filename_component(child_name ${child} NAME)
  if(NOT IS_DIRECTORY ${child} OR child_name MATCHES "^(node_modules|dist|test|e2e)$")
    continue()
  endif()
  file(GLOB_RECURSE child_sources CONFIGURE_DEPENDS
    ${child}/*.ts ${child}/*.tsx ${child}/*.css ${child}/*.svg ${child}/*.png ${child}/*.woff2)
  list(APPEND ORV_WEB_SOURCES ${child_sources})
endforeach()
list(FILTER ORV_WEB_SOURCES EXCLUDE REGEX "\\.test\\.tsx?$")
file(GLOB ORV_EMBED_TOOL CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/embed-assets/*.mjs)
list(FILTER ORV_EMBED_TOOL EXCLUDE REGEX "\\.test\\.mjs$")

# A second build tree of the same settings (the Windows build after the Linux
# one) can take the table another tree generated instead of running Vite again.
set(ORV_PREBUILT_ASSETS_DIR "" CACHE PATH "generated/ folder of a build tree whose asset table to reuse")
if(ORV_PREBUILT_ASSETS_DIR)
  if(NOT EXISTS ${ORV_PREBUILT_ASSETS_DIR}/asset_table.cpp OR NOT EXISTS ${ORV_PREBUILT_ASSETS_DIR}/asset_manifest.json)
    message(FATAL_ERROR "ORV_PREBUILT_ASSETS_DIR holds no asset table: ${ORV_PREBUILT_ASSETS_DIR}")
  endif()
  add_custom_command(
    OUTPUT ${ORV_ASSET_TABLE} ${ORV_ASSET_MANIFEST}
    COMMAND ${CMAKE_COMMAND} -E copy ${ORV_PREBUILT_ASSETS_DIR}/asset_table.cpp ${ORV_ASSET_TABLE}
    COMMAND ${CMAKE_COMMAND} -E copy ${ORV_PREBUILT_ASSETS_DIR}/asset_manifest.json ${ORV_ASSET_MANIFEST}
    DEPENDS ${ORV_PREBUILT_ASSETS_DIR}/asset_table.cpp ${ORV_PREBUILT_ASSETS_DIR}/asset_manifest.json
    COMMENT "Taking the embedded interface from ${ORV_PREBUILT_ASSETS_DIR}"
    VERBATIM)
else()
  add_custom_command(
    OUTPUT ${ORV_ASSET_TABLE} ${ORV_ASSET_MANIFEST}
    COMMAND ${CMAKE_COMMAND} -E env
      ORV_FLAVOUR=${ORV_FLAVOUR}
      ORV_PRODUCTION_ORIGIN=${ORV_PRODUCTION_ORIGIN}
      ORV_DEV_API_URL=${ORV_DEV_API_URL}
      ORV_MAKER_DOMAIN=${ORV_MAKER_DOMAIN}
      ORV_MEDIA_ORIGIN=${ORV_MEDIA_ORIGIN}
      ORV_ERROR_ENDPOINT=${ORV_ERROR_ENDPOINT}
      ${ORV_NPM} run --silent build -- --outDir ${ORV_WEB_DIST_DIR} --emptyOutDir --logLevel warn
    COMMAND ${ORV_NODE} ${CMAKE_SOURCE_DIR}/tools/embed-assets/embed.mjs
      --dist ${ORV_WEB_DIST_DIR} --out ${ORV_ASSET_TABLE} --manifest ${ORV_ASSET_MANIFEST}
    WORKING_DIRECTORY ${ORV_WEB_DIR}
    DEPENDS ${ORV_WEB_SOURCES} ${ORV_EMBED_TOOL}
    COMMENT "Building the interface and embedding it"
    VERBATIM)
endif()

add_library(orv_assets STATIC
  ${CMAKE_SOURCE_DIR}/src/assets/assets.cpp
  ${CMAKE_SOURCE_DIR}/src/assets/asset_table.cpp
  ${CMAKE_SOURCE_DIR}/src/assets/csp.cpp
  ${ORV_ASSET_TABLE})
target_link_libraries(orv_assets PUBLIC orv_portable_deps)
target_compile_options(orv_assets PRIVATE ${ORV_WARNINGS})

# The generator's own checks (reference discovery, perfect hash) under node's runner.
add_test(NAME embed_assets_tool
  COMMAND ${ORV_NODE} --test ${CMAKE_SOURCE_DIR}/tools/embed-assets/embed-lib.test.mjs)
set_tests_properties(embed_assets_tool PROPERTIES LABELS native)
