cmake_policy(SET CMP0057 NEW)
# The module shows the loader only its three C exports and the members,
# virtual table and type of Ostrevin::Plugin::OstrevinPlugin: nothing of the
# plugin's own code, of the C++ library or of the Dear ImGui linked into it.
execute_process(COMMAND nm -D --defined-only --format=posix ${MODULE}
  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm could not read ${MODULE}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(found "")
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()
  endif()
  string(REGEX REPLACE " .*" "" name "${line}")
  if(name MATCHES "^(exports|getPlugin|deleteMe)$")
    list(APPEND found ${name})
  elseif(NOT name MATCHES "^_Z(N|T[IVS]N)8Ostrevin6Plugin14OstrevinPlugin")
    message(SEND_ERROR "exported but not meant to be: ${name}")
  endif()
endforeach()
foreach(name exports getPlugin deleteMe)
  if(NOT name IN_LIST found)
    message(SEND_ERROR "not exported: ${name}")
  endif()
endforeach()

# And it takes nothing of the plugin interface from elsewhere: the
# destructor, virtual table and type information of PluginSettingsWindow are
# the module's own, as OstrevinPlugin is; pluginsdk gives the wrapper
# classes only.
execute_process(COMMAND nm -D --undefined-only --format=posix ${MODULE}
  OUTPUT_VARIABLE undefined RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm could not read ${MODULE}")
endif()
string(REPLACE "\n" ";" lines "${undefined}")
foreach(line IN LISTS lines)
  string(REGEX REPLACE " .*" "" name "${line}")
  if(name MATCHES "8Ostrevin6Plugin")
    message(SEND_ERROR "taken from another library, but the module's own: ${name}")
  endif()
endforeach()
