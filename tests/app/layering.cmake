# The layering test (label app): the include directions of the whole tree, the headers headless code
# may reach, and the link lines of the headless targets, which the build writes below at the end of
# configuration, when every target exists.
orv_test(NAME layering_test LABEL app SOURCES LayeringTest.cpp)

# The folder that holds QtCore/, QtGui/, QtWidgets/: it tells a GUI header from a core one.
get_target_property(orv_qt_core_dirs Qt6::Core INTERFACE_INCLUDE_DIRECTORIES)
set(orv_qt_root "")
foreach(d ${orv_qt_core_dirs})
  if(d MATCHES "/QtCore$")
    get_filename_component(orv_qt_root ${d} DIRECTORY)
  endif()
endforeach()
set(ORV_LINK_CLOSURES ${CMAKE_BINARY_DIR}/layering/links.txt)
target_compile_definitions(layering_test PRIVATE
  ORV_QT_INCLUDE_ROOT="${orv_qt_root}" ORV_LINK_CLOSURES="${ORV_LINK_CLOSURES}")

# Everything a target links, directly or through the targets it links: one line "target dep dep ...".
function(orv_link_closure target out)
  set(seen "")
  set(todo ${target})
  while(todo)
    list(POP_FRONT todo t)
    foreach(prop LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(libs ${t} ${prop})
      if(NOT libs)
        continue()
      endif()
      foreach(lib ${libs})
        if(lib MATCHES "^\\$<LINK_ONLY:(.+)>$")
          set(lib ${CMAKE_MATCH_1})
        elseif(lib MATCHES "^\\$<" OR lib MATCHES "^::@")
          continue()
        endif()
        if(NOT lib IN_LIST seen)
          list(APPEND seen ${lib})
          if(TARGET ${lib})
            list(APPEND todo ${lib})
          endif()
        endif()
      endforeach()
    endforeach()
  endwhile()
  list(JOIN seen " " line)
  set(${out} "${target} ${line}" PARENT_SCOPE)
endfunction()

function(orv_write_link_closures)
  set(text "")
  foreach(t platform_text platform_post platform_orvantis store device ui_core records_core attendance_db attendance_mng
            terminal_sim_core terminal-sim att-compute platform-data app_attendance OrvantisMngPlatform
            platform_text_test store_core_test store_records_test device_controller_test orvantis_test
            att_db_test att_compute_test att_mng_test)
    if(TARGET ${t})
      orv_link_closure(${t} line)
      string(APPEND text "${line}\n")
    endif()
  endforeach()
  file(WRITE ${ORV_LINK_CLOSURES} "${text}")
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL orv_write_link_closures)
