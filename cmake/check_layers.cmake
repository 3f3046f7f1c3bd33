# Refuses an #include that points up the layers of src/. Every header is
# included by its path below src/ ("core/common/error.h"), so the first
# component of an include names the layer it comes from. A layer may include
# itself and the layers below it, as its library links only to theirs
# (src/CMakeLists.txt):
#
#   core (common, firmware, picture) <- resources (one folder per format)
#     <- tuning, sample, compare <- cli, ui <- app
#
# An include without a folder ("context.h") is one of the including file's
# folder; one that climbs with ".." is refused, since it hides its layer.
#
#   cmake -DKV_SOURCE_DIR=<the folder of the layer folders> [-DKV_STAMP=<file>] -P check_layers.cmake
# fails naming every include against the layers; else touches KV_STAMP.

cmake_minimum_required(VERSION 3.25)

set(layers core resources tuning sample compare cli ui app)
set(may_include_core core)
set(may_include_resources core resources)
set(may_include_tuning core resources tuning)
set(may_include_sample core resources tuning sample)
set(may_include_compare core resources compare)
set(may_include_cli core resources tuning sample compare cli)
set(may_include_ui core resources tuning sample compare ui)
set(may_include_app core resources tuning sample compare ui app)

if(NOT IS_DIRECTORY "${KV_SOURCE_DIR}")
  message(FATAL_ERROR "check_layers: KV_SOURCE_DIR \"${KV_SOURCE_DIR}\" is not a folder")
endif()
file(GLOB_RECURSE files RELATIVE "${KV_SOURCE_DIR}" "${KV_SOURCE_DIR}/*.h" "${KV_SOURCE_DIR}/*.cpp")
list(SORT files)
set(faults "")
foreach(file IN LISTS files)
  string(REGEX MATCH "^[^/]+" layer "${file}")
  if(NOT layer IN_LIST layers)
    string(APPEND faults "  ${file}: lies in no layer (${layers})\n")
    continue()
  endif()
  file(STRINGS "${KV_SOURCE_DIR}/${file}" directives REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(directive IN LISTS directives)
    string(REGEX MATCH "\"[^\"]*\"" included "${directive}")
    string(REPLACE "\"" "" included "${included}")
    if(included MATCHES "(^|/)\\.\\.(/|$)")
      string(APPEND faults "  ${file}: includes \"${included}\", which climbs out of its folder\n")
    elseif(included MATCHES "^([^/]+)/")
      set(from "${CMAKE_MATCH_1}")
      if(from IN_LIST layers AND NOT from IN_LIST may_include_${layer})
        string(REPLACE ";" ", " allowed "${may_include_${layer}}")
        string(APPEND faults "  ${file}: includes \"${included}\" of the layer ${from}; ${layer} may include ${allowed}\n")
      endif()
    endif()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "Includes against the layers:\n${faults}")
endif()
if(KV_STAMP)
  file(TOUCH "${KV_STAMP}")
endif()
