# cmake -DIN=raw.d -DOUT=atlas.d -DTARGET=FILE -P GlyphloomDepfile.cmake
#
# A depfile of glyphloom-cli names every file a run wrote as its targets;
# Ninja takes only the outputs a build step declares, so the rule is given
# the step's one OUTPUT as its target, and the other files it wrote (the
# pages) become prerequisites of it with empty rules of their own, as the
# files read have: one that is removed makes the step run again. Its
# prerequisites stay as they are.
file(READ "${IN}" text)
# The targets end at the first colon that a blank or the line's end follows.
string(REGEX MATCH "^([^\n]*[^\\\\]):([ \t\n])" head "${text}")
if(NOT head)
  message(FATAL_ERROR "${IN} holds no rule")
endif()
set(targets "${CMAKE_MATCH_1}")
string(LENGTH "${targets}" length)
math(EXPR length "${length} + 1")
# The prerequisites and the lines after the rule.
string(SUBSTRING "${text}" ${length} -1 rest)
string(FIND "${rest}" "\n" end)
string(SUBSTRING "${rest}" 0 ${end} prerequisites)
math(EXPR end "${end} + 1")
string(SUBSTRING "${rest}" ${end} -1 after)

string(REPLACE " " "\\ " target "${TARGET}")
string(REPLACE "#" "\\#" target "${target}")
string(REPLACE "$" "$$" target "${target}")
# The targets as a list: split at the blanks that no backslash escapes,
# with the list's own separator kept out of the way.
string(REPLACE ";" "<glyphloom-semicolon>" names "${targets}")
string(REPLACE "\\ " "<glyphloom-blank>" names "${names}")
string(REPLACE " " ";" names "${names}")
set(made "")
set(rules "")
foreach(name IN LISTS names)
  string(REPLACE "<glyphloom-blank>" "\\ " name "${name}")
  string(REPLACE "<glyphloom-semicolon>" ";" name "${name}")
  if(NOT name STREQUAL "" AND NOT name STREQUAL target)
    string(APPEND made " ${name}")
    string(APPEND rules "${name}:\n")
  endif()
endforeach()
file(WRITE "${OUT}" "${target}:${made}${prerequisites}\n${after}${rules}")
