# One place for the project's strictness: every target links talv_common.
add_library(talv_common INTERFACE)
target_compile_options(talv_common INTERFACE
  -Wall -Wextra -Wnon-virtual-dtor -Woverloaded-virtual -Wold-style-cast)
target_compile_definitions(talv_common INTERFACE
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_NO_URL_CAST_FROM_STRING
  QT_USE_QSTRINGBUILDER)
if(TALV_WERROR)
  target_compile_options(talv_common INTERFACE -Werror)
endif()
if(TALV_SANITIZE)
  target_compile_options(talv_common INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(talv_common INTERFACE -fsanitize=address,undefined)
endif()

# Precompiled headers: the Qt Core and standard headers nearly every file includes are compiled
# once for the lower layers with strict strings and once for the rest, and reused by every library
# and test program of the tree (each kind shares one set of compile options). Off by default when ccache runs the compiler, which does not cache files
# compiled against a precompiled header unless told to; builds without them also catch a missing
# include.
if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
  set(talv_pch_default OFF)
else()
  set(talv_pch_default ON)
endif()
option(TALV_PCH "Precompile the common Qt Core and standard headers" ${talv_pch_default})
set(TALV_PCH_HEADERS
  <QByteArray> <QDebug> <QDir> <QFile> <QHash> <QJsonArray> <QJsonDocument> <QJsonObject>
  <QList> <QObject> <QPointer> <QString> <QStringList> <QTimer> <QUrl>
  <algorithm> <chrono> <functional> <memory> <optional> <stdexcept> <string> <vector>)

# Unity builds: the files of each target compiled together in batches of 16, which spares a build
# most of the cost of parsing the same headers and instantiating the same templates in every file
# (scripts/test.sh builds so). Off by default: a build of single files catches a missing include
# and recompiles only the file that changed.
option(TALV_UNITY "Compile the files of each target together in batches" OFF)
if(TALV_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 16)
  # In a batch a test file is an included file, and GCC warns about its tests' classes deriving
  # from a fixture in an unnamed namespace.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(talv_common INTERFACE -Wno-subobject-linkage)
  endif()
endif()

# Files with a file-local name (unnamed namespace) that another file of their target uses too:
# compiled on their own in a unity build. A new clash shows as a redefinition in a unity_*.cxx
# file; add one of the two files here.
set(TALV_UNITY_OWN_FILES
  src/platform/keychain_key_source.cpp
  src/service_api/auth_service.cpp
  src/service_api/heartbeat_api.cpp
  src/service_api/login_controller.cpp
  src/service_api/remote_endpoints.cpp
  src/service_api/update_api.cpp
  src/service_api/update_checker.cpp
  src/control/ui_services.cpp
  src/l10n/message_table_zh_cn.cpp
  tests/core_bridge/core_channel_test.cpp
  tests/core_bridge/core_connection_test.cpp
  tests/core_bridge/core_interface_test.cpp
  tests/core_bridge/core_library_test.cpp
  tests/core_bridge/helper_service_test.cpp
  tests/core_bridge/system_proxy_manager_test.cpp
  tests/control/check_preferences_test.cpp
  tests/service_api/error_codes_test.cpp
  tests/records/config_test.cpp)

# talv_unity_own_files(<dir>...): marks TALV_UNITY_OWN_FILES in the named source folders (where
# their targets are made).
function(talv_unity_own_files)
  if(NOT TALV_UNITY)
    return()
  endif()
  list(TRANSFORM TALV_UNITY_OWN_FILES PREPEND "${PROJECT_SOURCE_DIR}/")
  set(dirs ${ARGN})
  list(TRANSFORM dirs PREPEND "${PROJECT_SOURCE_DIR}/")
  set_source_files_properties(${TALV_UNITY_OWN_FILES} DIRECTORY ${dirs}
    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# talv_use_pch(<target>...): the targets compile against the shared precompiled headers. A header
# compiled with one set of definitions serves only targets with the same set, so the targets with
# strict strings (see talv_strict_strings) share one copy and the others another: the first target
# of each kind compiles it, the rest reuse it.
function(talv_use_pch)
  if(NOT TALV_PCH)
    return()
  endif()
  foreach(target IN LISTS ARGN)
    get_target_property(definitions ${target} COMPILE_DEFINITIONS)
    if("QT_NO_CAST_FROM_ASCII" IN_LIST definitions)
      set(kind STRICT)
    else()
      set(kind PLAIN)
    endif()
    get_property(owner GLOBAL PROPERTY TALV_PCH_OWNER_${kind})
    if(NOT owner AND kind STREQUAL "PLAIN")
      # The plain header is compiled by a target of its own that uses Qt Core only: a header
      # compiled with a definition (QT_DBUS_LIB, ...) that a user of it lacks is refused.
      set(source "${PROJECT_BINARY_DIR}/talv_pch_plain.cpp")
      if(NOT EXISTS "${source}")
        file(WRITE "${source}" "// The shared precompiled header of the targets without strict strings.\n")
      endif()
      add_library(talv_pch_plain OBJECT "${source}")
      set_target_properties(talv_pch_plain PROPERTIES POSITION_INDEPENDENT_CODE ON)
      target_link_libraries(talv_pch_plain PRIVATE talv_common Qt6::Core)
      target_precompile_headers(talv_pch_plain PRIVATE ${TALV_PCH_HEADERS})
      set(owner talv_pch_plain)
      set_property(GLOBAL PROPERTY TALV_PCH_OWNER_PLAIN ${owner})
    endif()
    if(owner)
      target_precompile_headers(${target} REUSE_FROM ${owner})
    else()
      target_precompile_headers(${target} PRIVATE ${TALV_PCH_HEADERS})
      set_property(GLOBAL PROPERTY TALV_PCH_OWNER_${kind} ${target})
    endif()
  endforeach()
endfunction()

# talv_strict_strings(<target>): the target's own sources turn no 8-bit text into a QString (or
# back) unseen: a literal says what it is (QStringLiteral, QLatin1String, QString::fromUtf8). Its
# headers, which the layers above include, build either way. Call before talv_use_pch.
function(talv_strict_strings target)
  target_compile_definitions(${target} PRIVATE QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII)
endfunction()

# talv_check_layering(<target>...): fails the configure step when one of the named
# targets reaches Qt Widgets (or Gui) through its link libraries, directly or not.
function(_talv_collect_links target out_var)
  set(seen ${${out_var}})
  get_target_property(libs ${target} LINK_LIBRARIES)
  get_target_property(ilibs ${target} INTERFACE_LINK_LIBRARIES)
  foreach(lib IN LISTS libs ilibs)
    if(lib MATCHES "NOTFOUND" OR lib MATCHES "^\\$<" OR lib STREQUAL "")
      continue()
    endif()
    if(NOT lib IN_LIST seen)
      list(APPEND seen ${lib})
      if(TARGET ${lib})
        get_target_property(aliased ${lib} ALIASED_TARGET)
        if(aliased)
          list(APPEND seen ${aliased})
          _talv_collect_links(${aliased} seen)
        else()
          _talv_collect_links(${lib} seen)
        endif()
      endif()
    endif()
  endforeach()
  set(${out_var} ${seen} PARENT_SCOPE)
endfunction()

function(talv_check_layering)
  foreach(target IN LISTS ARGN)
    set(links "")
    _talv_collect_links(${target} links)
    foreach(lib IN LISTS links)
      if(lib MATCHES "Qt6?::(Widgets|Gui)$" OR lib MATCHES "^Qt6?::(Widgets|Gui)Private$")
        message(FATAL_ERROR "Layering: ${target} must not link ${lib}; UI code belongs in talv_ui_kit or a form")
      endif()
    endforeach()
  endforeach()
endfunction()

# talv_check_layer_order(<target>...): the targets lowest first; fails the configure step when one
# of them reaches a target named after it through its link libraries, directly or not.
function(talv_check_layer_order)
  set(above ${ARGN})
  foreach(target IN LISTS ARGN)
    list(REMOVE_AT above 0)
    set(links "")
    _talv_collect_links(${target} links)
    foreach(lib IN LISTS links)
      if(lib IN_LIST above)
        message(FATAL_ERROR "Layering: ${target} must not link ${lib}, which is above it")
      endif()
    endforeach()
  endforeach()
endfunction()

# talv_check_apart(<target>...): fails the configure step when one of the named targets reaches
# another of them through its link libraries, directly or not (the forms stand beside each other).
function(talv_check_apart)
  foreach(target IN LISTS ARGN)
    set(others ${ARGN})
    list(REMOVE_ITEM others ${target})
    set(links "")
    _talv_collect_links(${target} links)
    foreach(lib IN LISTS links)
      if(lib IN_LIST others)
        message(FATAL_ERROR "Layering: ${target} must not link ${lib}, which stands beside it")
      endif()
    endforeach()
  endforeach()
endfunction()

# talv_include_root(<target> <dir>...): puts the source folders <dir> (below src/) on the target's
# public include path, and no other: a folder's headers are reached as "<dir>/file.h" only by the
# target itself and by what links it, so an include that points upward does not build.
function(talv_include_root name)
  set(root "${PROJECT_BINARY_DIR}/include/${name}")
  foreach(dir IN LISTS ARGN)
    get_filename_component(parent "${root}/${dir}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    file(REMOVE "${root}/${dir}")
    file(CREATE_LINK "${PROJECT_SOURCE_DIR}/src/${dir}" "${root}/${dir}" SYMBOLIC)
  endforeach()
  target_include_directories(${name} PUBLIC "${root}")
endfunction()

# talv_library(<name> [STRICT_STRINGS] DIRS <dir>... LIBS <lib>...): a static library of every .cpp
# in the dirs; STRICT_STRINGS: see talv_strict_strings.
function(talv_library name)
  cmake_parse_arguments(ARG "STRICT_STRINGS" "" "DIRS;LIBS" ${ARGN})
  set(sources "")
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB_RECURSE dir_sources CONFIGURE_DEPENDS
      "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h")
    list(FILTER dir_sources EXCLUDE REGEX "_win\\.(cpp|h)$")
    # A module's exported entry builds into that module only.
    list(FILTER dir_sources EXCLUDE REGEX "_module_entry\\.cpp$")
    list(APPEND sources ${dir_sources})
  endforeach()
  list(FILTER sources INCLUDE REGEX ".")
  if(NOT sources MATCHES "\\.cpp")
    # A layer whose folders are still empty builds from one blank unit.
    set(blank "${CMAKE_CURRENT_BINARY_DIR}/${name}_blank.cpp")
    file(WRITE "${blank}" "// intentionally empty\n")
    list(APPEND sources "${blank}")
  endif()
  add_library(${name} STATIC ${sources})
  talv_include_root(${name} ${ARG_DIRS})
  # The generated configuration headers (build_info.h, deployment_defaults.h).
  target_include_directories(${name} PUBLIC "${PROJECT_BINARY_DIR}/src")
  target_link_libraries(${name} PUBLIC talv_common ${ARG_LIBS})
  if(ARG_STRICT_STRINGS)
    talv_strict_strings(${name})
  endif()
  talv_use_pch(${name})
endfunction()
