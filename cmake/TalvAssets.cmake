# The application's assets built into a target's resources: the agreement documents
# (":/assets/docs/..."), the television button sound (":/assets/audio/tv_button.mp3", made by
# scripts/make-tv-button-sound.sh) and the pictures.
#
# The pictures: SVG drawings under assets/images, rendered to PNG at build time by
# talv_picture_tool and compiled into a target's resources under ":/assets/images/...".
#
# The desktop pictures are enciphered with the deployment's image key (TALV_IMAGE_KEY_FILE). A build
# that names no key file makes its own random key in the build folder, image.key; the client then
# reads that key at run time from TALV_IMAGE_KEY_FILE (the tests, benchmarks and scripts/run.sh
# point it there).

set(TALV_PICTURE_KEY_FILE "${TALV_IMAGE_KEY_FILE}")
if(NOT TALV_PICTURE_KEY_FILE)
  set(TALV_PICTURE_KEY_FILE "${CMAKE_BINARY_DIR}/image.key")
  if(NOT EXISTS "${TALV_PICTURE_KEY_FILE}")
    string(RANDOM LENGTH 16 ALPHABET "0123456789" build_key)
    file(WRITE "${TALV_PICTURE_KEY_FILE}" "${build_key}\n")
  endif()
endif()
set(TALV_PICTURE_KEY_FILE "${TALV_PICTURE_KEY_FILE}" CACHE INTERNAL "Key file the desktop pictures are enciphered with")

# _talv_picture_set(<outputs-var> <folder> <out-folder> <tool options>...): renders every SVG of
# assets/images<folder> into <binary dir>/assets/images<out-folder> (folders "" or "/name").
function(_talv_picture_set out_var folder out_folder)
  file(GLOB drawings CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/assets/images${folder}/*.svg")
  set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/assets/images${out_folder}")
  set(outputs "")
  if(NOT drawings)
    set(${out_var} "" PARENT_SCOPE)
    return()
  endif()
  foreach(drawing IN LISTS drawings)
    get_filename_component(stem "${drawing}" NAME_WE)
    list(APPEND outputs "${out_dir}/${stem}.png")
  endforeach()
  set(depends ${drawings} talv_picture_tool)
  if(ARGN MATCHES "--key-file")
    list(APPEND depends "${TALV_PICTURE_KEY_FILE}")
  endif()
  add_custom_command(OUTPUT ${outputs}
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${out_dir}"
    COMMAND talv_picture_tool --out "${out_dir}" ${ARGN} ${drawings}
    DEPENDS ${depends}
    COMMENT "Rendering the pictures of assets/images${folder}"
    VERBATIM)
  set(${out_var} ${outputs} PARENT_SCOPE)
endfunction()

# talv_add_assets(<target>): the documents and the pictures as resources of <target>.
function(talv_add_assets target)
  find_package(Qt6 REQUIRED COMPONENTS Gui Svg)
  add_executable(talv_picture_tool
    "${PROJECT_SOURCE_DIR}/src/picture_tool/main.cpp"
    "${PROJECT_SOURCE_DIR}/src/picture_tool/picture_cipher.cpp"
    "${PROJECT_SOURCE_DIR}/src/picture_tool/picture_cipher.h")
  target_include_directories(talv_picture_tool PRIVATE "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(talv_picture_tool PRIVATE talv_common Qt6::Gui Qt6::Svg OpenSSL::Crypto)

  # The desktop set, enciphered; the flags; the plain pictures of the television and phone forms.
  # Pictures at twice their design size, backgrounds at most 1000 pixels wide.
  _talv_picture_set(desktop /pc /pc/imgs --scale 2 --max-width 1000
    --key-file "${TALV_PICTURE_KEY_FILE}")
  _talv_picture_set(flags /flags /flags --width 160)
  set(all ${desktop} ${flags})
  foreach(folder IN ITEMS "" /tv /home /login /proxy /setting)
    _talv_picture_set(set_outputs "${folder}" "${folder}" --scale 2 --max-width 1280)
    list(APPEND all ${set_outputs})
  endforeach()
  qt_add_resources(${target} talv_pictures PREFIX "/assets"
    BASE "${CMAKE_CURRENT_BINARY_DIR}/assets" FILES ${all})
  qt_add_resources(${target} talv_documents PREFIX "/" BASE "${PROJECT_SOURCE_DIR}"
    FILES "${PROJECT_SOURCE_DIR}/assets/docs/privacy.md" "${PROJECT_SOURCE_DIR}/assets/docs/tos.md"
      "${PROJECT_SOURCE_DIR}/assets/audio/tv_button.mp3")
endfunction()
