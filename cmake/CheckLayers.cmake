# Fails when a file of the server includes a folder above its own floor:
#   src/platform includes nothing of the server;
#   src/core and src/world include none of src/net, src/script, src/api, src/server;
#   nothing outside src/server includes src/server.
# Run as: cmake -DQF_SOURCE_DIR=<checkout> -P cmake/CheckLayers.cmake
if(NOT QF_SOURCE_DIR)
  message(FATAL_ERROR "QF_SOURCE_DIR is not set")
endif()

set(rules
    "platform|core/|world/|net/|script/|api/|server/"
    "core|net/|script/|api/|server/"
    "world|net/|script/|api/|server/"
    "net|server/"
    "script|server/"
    "api|server/")

set(violations "")
foreach(rule ${rules})
  string(REPLACE "|" ";" parts "${rule}")
  list(POP_FRONT parts folder)
  file(GLOB_RECURSE files "${QF_SOURCE_DIR}/src/${folder}/*.h" "${QF_SOURCE_DIR}/src/${folder}/*.cpp")
  foreach(file ${files})
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${includes})
      foreach(forbidden ${parts})
        if(line MATCHES "\"${forbidden}")
          file(RELATIVE_PATH rel "${QF_SOURCE_DIR}" "${file}")
          string(STRIP "${line}" line)
          list(APPEND violations "${rel}: ${line}")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

# A file directly in src/ is outside src/server too.
file(GLOB top_files "${QF_SOURCE_DIR}/src/*.h" "${QF_SOURCE_DIR}/src/*.cpp")
foreach(file ${top_files})
  file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"server/")
  foreach(line ${includes})
    file(RELATIVE_PATH rel "${QF_SOURCE_DIR}" "${file}")
    list(APPEND violations "${rel}: ${line}")
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "Includes against the folder order:\n  ${text}")
endif()
message(STATUS "Folder order kept")
