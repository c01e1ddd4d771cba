# Part of the install rules, run twice. CMake creates the directories on the way to the installed
# files with the installer's umask, so a root with umask 077 would install a program no student can
# start. Before the files are installed (ADDRMODES_DIRECTORY_STEP "note") this notes which of those
# directories do not exist yet; afterwards ("open") it gives those, and only those, mode 755, and
# writes the record that make uninstall reads (packaging/uninstall.cmake).
# ADDRMODES_INSTALLED_DIRS: the directories the files go to, relative to the prefix or absolute.
# ADDRMODES_RECORD: where the record goes, relative to the prefix; empty for none (the Debian
# package, whose files dpkg keeps track of).
if(ADDRMODES_DIRECTORY_STEP STREQUAL "note")
  set(ADDRMODES_NEW_DIRS "")
  foreach(dir IN LISTS ADDRMODES_INSTALLED_DIRS)
    if(IS_ABSOLUTE "${dir}")
      set(path "$ENV{DESTDIR}${dir}")
    else()
      set(path "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${dir}")
    endif()
    while(NOT EXISTS "${path}" AND NOT path STREQUAL "/" AND NOT path STREQUAL "")
      list(APPEND ADDRMODES_NEW_DIRS "${path}")
      get_filename_component(path "${path}" DIRECTORY)
    endwhile()
  endforeach()
  list(REMOVE_DUPLICATES ADDRMODES_NEW_DIRS)
  return()
endif()

foreach(path IN LISTS ADDRMODES_NEW_DIRS)
  if(IS_DIRECTORY "${path}")
    file(CHMOD "${path}" DIRECTORY_PERMISSIONS
      OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()

if(ADDRMODES_RECORD STREQUAL "")
  return()
endif()
# The record: one line a file installed ("file PATH"), the lab's copy of the theory text with the
# SHA-256 of what was installed ("config SHA256 PATH", see install_config.cmake), and a directory
# this installation or an earlier one into the same prefix created ("directory PATH"); paths
# relative to the prefix, or full for a file outside it. The lines of an earlier record stay as
# long as what they name is there, so that installing twice does not forget the directories the
# first installation made.
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(record "${root}/${ADDRMODES_RECORD}")
set(config_path "")
if(ADDRMODES_CONFIG_RECORD_LINE MATCHES "^config [0-9a-f]+ (.+)$")
  set(config_path "${CMAKE_MATCH_1}")
endif()
set(lines "")
if(EXISTS "${record}")
  file(STRINGS "${record}" old_lines)
  foreach(line IN LISTS old_lines)
    if(NOT line MATCHES "^(file|directory|config [0-9a-f]+) (.+)$")
      continue()
    endif()
    set(path "${CMAKE_MATCH_2}")
    if(NOT IS_ABSOLUTE "${path}")
      set(path "${root}/${path}")
    else()
      set(path "$ENV{DESTDIR}${path}")
    endif()
    if((EXISTS "${path}" OR IS_SYMLINK "${path}") AND NOT CMAKE_MATCH_2 STREQUAL config_path)
      list(APPEND lines "${line}")
    endif()
  endforeach()
endif()
if(NOT ADDRMODES_CONFIG_RECORD_LINE STREQUAL "")
  list(APPEND lines "${ADDRMODES_CONFIG_RECORD_LINE}")
endif()
# The manifest's paths are those of the installed files without DESTDIR.
foreach(path IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
  file(RELATIVE_PATH relative "${CMAKE_INSTALL_PREFIX}" "${path}")
  if(relative MATCHES "^\\.\\.")
    set(relative "${path}")
  endif()
  if(NOT relative STREQUAL config_path)
    list(APPEND lines "file ${relative}")
  endif()
endforeach()
foreach(path IN LISTS ADDRMODES_NEW_DIRS)
  file(RELATIVE_PATH relative "${root}" "${path}")
  # Only those inside the prefix: the prefix itself and what lies above it are not the program's.
  if(NOT relative STREQUAL "" AND NOT relative MATCHES "^\\.\\.")
    list(APPEND lines "directory ${relative}")
  endif()
endforeach()
list(REMOVE_DUPLICATES lines)
list(SORT lines)
list(JOIN lines "\n" text)
file(WRITE "${record}" "${text}\n")
file(CHMOD "${record}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
