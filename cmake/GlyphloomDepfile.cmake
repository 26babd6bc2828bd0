# cmake -DIN=raw.d -DOUT=atlas.d -DTARGET=FILE -P GlyphloomDepfile.cmake
#
# A depfile of glyphloom-cli names every file a run wrote as its targets;
# Ninja takes only the outputs a build step declares, so the rule is given
# the step's one OUTPUT as its target. Its prerequisites stay as they are.
file(READ "${IN}" text)
# The targets end at the first colon that a blank or the line's end follows.
string(REGEX MATCH "^([^\n]*[^\\\\]):([ \t\n])" head "${text}")
if(NOT head)
  message(FATAL_ERROR "${IN} holds no rule")
endif()
string(LENGTH "${CMAKE_MATCH_1}" targets)
string(SUBSTRING "${text}" ${targets} -1 rest)
string(REPLACE " " "\\ " target "${TARGET}")
string(REPLACE "#" "\\#" target "${target}")
string(REPLACE "$" "$$" target "${target}")
file(WRITE "${OUT}" "${target}${rest}")
