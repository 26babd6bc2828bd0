# find_package(Glyphloom): atlases as steps of a project's build.
#
#   glyphloom_add_atlas(TARGET OUTPUT FILE [ALL] OPTIONS option... [DEPENDS file...])
#     One atlas from glyphloom-cli's options. FILE is the file the run writes
#     last: the descriptor N.fnt or N.json of a packed atlas (--pack), the
#     image N.bmp of a grid. The atlas is built again when a file it read
#     changes: its font (also the one a face name chose), its chars file.
#     The command runs in the current binary folder, as custom commands do:
#     name source files as ${CMAKE_CURRENT_SOURCE_DIR}/...
#
#   glyphloom_add_manifest(TARGET MANIFEST FILE [ALL] [IN_SOURCE] [DEPENDS file...])
#     Every atlas of a glyphloom.toml, by `glyphloom-cli build`, which skips
#     the atlases that are up to date; built again when the manifest or a
#     file an atlas read changes, or a file an atlas wrote is gone. The
#     atlases (the outputs the manifest names relative to its folder) and the
#     build's records go under the current binary folder; IN_SOURCE writes
#     them beside the manifest instead.
#
# A file a step wrote that is removed (a page: rm ui_0.png) makes the step
# run again, with Ninja and with Makefiles: the step's depfile names every
# file it wrote as a prerequisite of the one output it declares, which the
# step makes last.
#
# GLYPHLOOM_CLI_EXECUTABLE names the program; it is looked for beside this
# package first, then on the PATH.
include_guard(GLOBAL)
set(_glyphloom_package_dir "${CMAKE_CURRENT_LIST_DIR}")
# Glyphloom::glyphloom, the library of the C API, where it is installed.
include("${CMAKE_CURRENT_LIST_DIR}/GlyphloomTargets.cmake" OPTIONAL)

get_filename_component(_glyphloom_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
find_program(GLYPHLOOM_CLI_EXECUTABLE glyphloom-cli HINTS "${_glyphloom_prefix}/bin"
  DOC "glyphloom-cli, which builds the atlases")
if(NOT GLYPHLOOM_CLI_EXECUTABLE)
  set(Glyphloom_FOUND FALSE)
  set(Glyphloom_NOT_FOUND_MESSAGE "glyphloom-cli was not found; install it or set GLYPHLOOM_CLI_EXECUTABLE")
  return()
endif()
if(NOT TARGET Glyphloom::cli)
  add_executable(Glyphloom::cli IMPORTED)
  set_target_properties(Glyphloom::cli PROPERTIES IMPORTED_LOCATION "${GLYPHLOOM_CLI_EXECUTABLE}")
endif()

# The policies the functions below are written for, whatever version the
# project asks for in cmake_minimum_required: a function keeps the policies
# of its definition. CMP0116: the depfile's paths are taken as written and
# made relative to the build folder for Ninja; under the old behaviour Ninja
# finds none of its outputs in the depfile and runs every step every time.
cmake_policy(PUSH)
if(POLICY CMP0116)
  cmake_policy(SET CMP0116 NEW)
endif()

function(glyphloom_add_atlas target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "ALL" "OUTPUT" "OPTIONS;DEPENDS")
  if(NOT arg_OUTPUT)
    message(FATAL_ERROR "glyphloom_add_atlas(${target}): give OUTPUT, the atlas's descriptor or image")
  endif()
  get_filename_component(output "${arg_OUTPUT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  add_custom_command(OUTPUT "${output}"
    COMMAND Glyphloom::cli ${arg_OPTIONS} --force -q -o "${output}" --depfile "${output}.all.d"
    COMMAND "${CMAKE_COMMAND}" "-DIN=${output}.all.d" "-DOUT=${output}.d" "-DTARGET=${output}"
            -P "${_glyphloom_package_dir}/GlyphloomDepfile.cmake"
    # The declared output last of all the files, so none is newer than it.
    COMMAND "${CMAKE_COMMAND}" -E touch "${output}"
    DEPFILE "${output}.d"
    DEPENDS ${arg_DEPENDS}
    COMMENT "Building atlas ${target}"
    VERBATIM)
  set(all)
  if(arg_ALL)
    set(all ALL)
  endif()
  add_custom_target(${target} ${all} DEPENDS "${output}")
endfunction()

function(glyphloom_add_manifest target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "ALL;IN_SOURCE" "MANIFEST" "DEPENDS")
  if(NOT arg_MANIFEST)
    message(FATAL_ERROR "glyphloom_add_manifest(${target}): give MANIFEST, a glyphloom.toml")
  endif()
  get_filename_component(manifest "${arg_MANIFEST}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${target}.glyphloom-stamp")
  set(into --into "${CMAKE_CURRENT_BINARY_DIR}")
  if(arg_IN_SOURCE)
    set(into)
  endif()
  add_custom_command(OUTPUT "${stamp}"
    COMMAND Glyphloom::cli build "${manifest}" -q ${into} --stamp "${stamp}" --depfile "${stamp}.d"
    DEPFILE "${stamp}.d"
    DEPENDS "${manifest}" ${arg_DEPENDS}
    WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
    COMMENT "Building the atlases of ${arg_MANIFEST}"
    VERBATIM)
  set(all)
  if(arg_ALL)
    set(all ALL)
  endif()
  add_custom_target(${target} ${all} DEPENDS "${stamp}")
endfunction()

cmake_policy(POP)
