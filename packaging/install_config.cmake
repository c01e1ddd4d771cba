# Part of the install rules: installs the lab's copy of the theory text, etc/addrmodes/wm.h, which
# the addrmodes command prefers to the text in share/addrmodes. A lab edits it, so an installation
# over an earlier one (make install of a newer version) must not put the shipped text back over
# the lab's, and make uninstall must not take the lab's text away: as dpkg does with a
# configuration file, the file is written where there is none or where it is still exactly what an
# earlier installation wrote (its SHA-256 in that installation's record), and kept otherwise.
# ADDRMODES_CONFIG_SOURCE: the text to install. ADDRMODES_CONFIG_DIR: where it goes, relative to the
# prefix or absolute. ADDRMODES_RECORD: the record (see install_directories.cmake), relative to the
# prefix; empty for none. Sets ADDRMODES_CONFIG_RECORD_LINE, the record's line for the file.
if(IS_ABSOLUTE "${ADDRMODES_CONFIG_DIR}")
  set(directory "${ADDRMODES_CONFIG_DIR}")
else()
  set(directory "${CMAKE_INSTALL_PREFIX}/${ADDRMODES_CONFIG_DIR}")
endif()
set(target "$ENV{DESTDIR}${directory}/wm.h")
# The record names a file below the prefix by its path relative to the prefix, any other by its
# full path.
file(RELATIVE_PATH recorded "${CMAKE_INSTALL_PREFIX}" "${directory}/wm.h")
if(recorded MATCHES "^\\.\\.")
  set(recorded "${directory}/wm.h")
endif()

file(SHA256 "${ADDRMODES_CONFIG_SOURCE}" shipped)
set(installed_before "")
set(record "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${ADDRMODES_RECORD}")
if(NOT ADDRMODES_RECORD STREQUAL "" AND EXISTS "${record}")
  file(STRINGS "${record}" lines)
  foreach(line IN LISTS lines)
    if(line MATCHES "^config ([0-9a-f]+) (.+)$" AND CMAKE_MATCH_2 STREQUAL recorded)
      set(installed_before "${CMAKE_MATCH_1}")
    endif()
  endforeach()
endif()

set(ADDRMODES_CONFIG_RECORD_LINE "")
if(EXISTS "${target}" OR IS_SYMLINK "${target}")
  # Anything that is not a readable file (a directory, a dangling link) is the lab's too.
  set(present "")
  if(EXISTS "${target}" AND NOT IS_DIRECTORY "${target}")
    file(SHA256 "${target}" present)
  endif()
  if(NOT present STREQUAL shipped AND NOT present STREQUAL installed_before)
    message(STATUS "Kept: ${target} (changed since it was installed; the text of this version is "
                   "in the data directory)")
    if(NOT installed_before STREQUAL "")
      set(ADDRMODES_CONFIG_RECORD_LINE "config ${installed_before} ${recorded}")
    endif()
    return()
  endif()
endif()
file(INSTALL DESTINATION "${directory}" TYPE FILE FILES "${ADDRMODES_CONFIG_SOURCE}")
set(ADDRMODES_CONFIG_RECORD_LINE "config ${shipped} ${recorded}")
