# Compares the dynamic symbols auxkit defines with its seventeen exports.
execute_process(COMMAND ${NM} -D --defined-only ${LIB}
                OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "nm failed on ${LIB}")
endif()
set(expected CDD CountLetters DeleteFileNameWrongChars DeleteFileNameWrongCharsF DiskIsIn
    GetLabel GetModuleInfo GetSerialNumber GetTextContent GetTextFileContentNLines
    GetWindowsVersion HaveFileNameWrongChars HaveFileNameWrongCharsF MCI_MediaPresent
    ReplaceFileNameWrongChars ReplaceFileNameWrongCharsF StrRChange)
string(REPLACE "\n" ";" lines "${out}")
set(found)
foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-fA-F]+ [A-Za-z] (.+)$")
        set(name ${CMAKE_MATCH_1})
        # Sanitizer run times add their own hooks.
        if(NOT name MATCHES "^__")
            list(APPEND found ${name})
        endif()
    endif()
endforeach()
list(SORT found)
list(SORT expected)
if(NOT found STREQUAL expected)
    message(FATAL_ERROR "auxkit exports differ.\nexpected: ${expected}\nfound:    ${found}")
endif()
