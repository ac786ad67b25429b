# The program's link graph for the floor check (scripts/floor_check.py): every target built so
# far in the source tree, one line each, written at generate time with the generator expressions
# resolved: name, type, source folder, sources and linked libraries, separated by tabs (lists
# keep their ';').

function(_morvane_floor_collect_targets dir out)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _morvane_floor_collect_targets("${sub}" sub_targets)
    list(APPEND targets ${sub_targets})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# morvane_write_link_graph(<output file>): call it after the program's last target is defined.
function(morvane_write_link_graph output)
  _morvane_floor_collect_targets("${PROJECT_SOURCE_DIR}" targets)
  set(content "")
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "UTILITY" OR type STREQUAL "GLOBAL_TARGET")
      continue()
    endif()
    get_target_property(dir ${t} SOURCE_DIR)
    string(APPEND content
      "${t}\t${type}\t${dir}\t$<TARGET_PROPERTY:${t},SOURCES>\t$<TARGET_PROPERTY:${t},LINK_LIBRARIES>\n")
  endforeach()
  file(GENERATE OUTPUT "${output}" CONTENT "${content}")
endfunction()
