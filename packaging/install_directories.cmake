# Part of the install rules, run twice. CMake creates the directories on the way to the installed
# files with the installer's umask, so a root with umask 077 would install a program no student can
# start. Before the files are installed (ADDRMODES_DIRECTORY_STEP "note") this notes which of those
# directories do not exist yet; afterwards ("open") it gives those, and only those, mode 755.
# ADDRMODES_INSTALLED_DIRS: the directories the files go to, relative to the prefix.
if(ADDRMODES_DIRECTORY_STEP STREQUAL "note")
  set(ADDRMODES_NEW_DIRS "")
  foreach(dir IN LISTS ADDRMODES_INSTALLED_DIRS)
    set(path "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${dir}")
    while(NOT EXISTS "${path}" AND NOT path STREQUAL "/" AND NOT path STREQUAL "")
      list(APPEND ADDRMODES_NEW_DIRS "${path}")
      get_filename_component(path "${path}" DIRECTORY)
    endwhile()
  endforeach()
  list(REMOVE_DUPLICATES ADDRMODES_NEW_DIRS)
else()
  foreach(path IN LISTS ADDRMODES_NEW_DIRS)
    if(IS_DIRECTORY "${path}")
      file(CHMOD "${path}" DIRECTORY_PERMISSIONS
        OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    endif()
  endforeach()
endif()
