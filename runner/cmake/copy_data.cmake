# Copies the data folder's own files beside the built program: the assets and config.json.
# cmake -DSOURCE_DIR=<repo> -DDIST=<dist> -P copy_data.cmake
# file(COPY) skips files that are up to date, so this is cheap on every build.
if(EXISTS "${SOURCE_DIR}/assets")
  file(COPY "${SOURCE_DIR}/assets/" DESTINATION "${DIST}/data/assets")
else()
  file(MAKE_DIRECTORY "${DIST}/data/assets")
endif()
if(EXISTS "${SOURCE_DIR}/data/config.json")
  file(COPY "${SOURCE_DIR}/data/config.json" DESTINATION "${DIST}/data")
endif()
