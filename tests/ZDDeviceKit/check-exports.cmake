# Fails when libZDDeviceKit.so exports anything beyond its public interface (include/): the
# facade, the codec functions and classes, their type information, and the standard library's
# own template instances. An internal name in the dynamic symbol list could bind to a class of
# the same name in the program (ZDDeviceConnector is one) and is a bug.
# Run by CTest: cmake -DNM=<nm> -DLIBRARY=<libZDDeviceKit.so> -P check-exports.cmake
execute_process(COMMAND ${NM} -DC --defined-only ${LIBRARY}
  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()

# Names of the kit's internals: none of them may appear anywhere in a symbol.
set(forbidden "zdkit::|zdfw::|ZDDeviceConnector|ZDNetwork|ZDTcpSocket|ZDOffLine|ZDUpStreamDispatcher|IDataStreamReadWrite|ZDBroadcast|BroadcastPparse|ZDConnectionTasks|ZDDeviceKitPrivate|ZDFirmware|ZDLoaderLink|CLuaFn|ZDSerialPort|ZDQueryDeviceInfo|ZDDataStreamLibrary|ZDSendRequest|lua_")
# What a symbol of the public interface looks like; sanitizer builds add their own instrumentation
# symbols (__odr_asan.*) and the type information of Qt and standard classes they check.
set(allowed "^(ZDDeviceKit::|ZDDataStreamMaker::|ZDDataStreamParser::|ZD[A-Za-z]+\\(|typeinfo (name )?for (ZDDeviceKit|ZDDataStreamMaker|ZDDataStreamParser|Q[A-Za-z]+|std::.*)$|vtable for (ZDDeviceKit|std::.*)$|std::|__odr_asan\\.|__bss_start$|_edata$|_end$|_init$|_fini$)")

string(REPLACE "\n" ";" lines "${listing}")
set(bad "")
set(count 0)
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^[0-9a-f]* *[A-Za-z] (.+)$")
    continue()
  endif()
  set(name "${CMAKE_MATCH_1}")
  math(EXPR count "${count} + 1")
  if(name MATCHES "${forbidden}" OR NOT name MATCHES "${allowed}")
    string(APPEND bad "  ${name}\n")
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "no dynamic symbols read from ${LIBRARY}")
endif()
if(bad)
  message(FATAL_ERROR "libZDDeviceKit.so exports names outside its public interface:\n${bad}")
endif()
message(STATUS "${count} exported symbols, all of the public interface")
