# Run after a test program is built: lists its cases and writes one CTest entry per suite, each
# running the suite's cases in one process. A suite named in SPLITS as "<suite>=<n>" becomes n
# entries of about equal numbers of cases ("<suite>.part1", ...; a part of one case is named
# after the case), for a suite that would take too long in one process on a slow machine.
# Reads its settings from CONFIG (see tolvex_suites_per_process).
include(${CONFIG})

execute_process(COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
                    ${EXECUTABLE} --gtest_list_tests
    OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result
    TIMEOUT ${DISCOVERY_TIMEOUT})
if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the cases of ${EXECUTABLE} failed (${result}):\n${listing}\n${errors}")
endif()

set(suites "")
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
    # Parameterised cases carry their parameter after "  # ".
    string(REGEX REPLACE "  #.*" "" line "${line}")
    if(line MATCHES "^([^ ].*)\\.$")
        set(suite "${CMAKE_MATCH_1}")
        if(EXCLUDE AND suite MATCHES "${EXCLUDE}")
            set(suite "")
        else()
            list(APPEND suites "${suite}")
            set("cases_${suite}" "")
        endif()
    elseif(suite AND line MATCHES "^  ([^ ]+)$")
        list(APPEND "cases_${suite}" "${CMAKE_MATCH_1}")
    endif()
endforeach()

set(script "")
macro(add_entry name filter)
    string(APPEND script
        "add_test([==[${name}]==] [==[${EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
        "set_tests_properties([==[${name}]==] PROPERTIES TIMEOUT ${TIMEOUT} LABELS [==[${LABELS}]==]"
        " ENVIRONMENT [==[${ENVIRONMENT}]==])\n")
endmacro()

foreach(suite IN LISTS suites)
    set(parts 1)
    foreach(split IN LISTS SPLITS)
        if(split MATCHES "^(.+)=([0-9]+)$" AND CMAKE_MATCH_1 STREQUAL suite)
            set(parts ${CMAKE_MATCH_2})
        endif()
    endforeach()
    if(parts LESS_EQUAL 1)
        add_entry("${suite}" "${suite}.*")
        continue()
    endif()
    list(LENGTH "cases_${suite}" count)
    math(EXPR last "${parts} - 1")
    foreach(part RANGE ${last})
        set(filter "")
        set(index 0)
        foreach(case IN LISTS "cases_${suite}")
            math(EXPR owner "${index} * ${parts} / ${count}")
            if(owner EQUAL part)
                list(APPEND filter "${suite}.${case}")
            endif()
            math(EXPR index "${index} + 1")
        endforeach()
        list(LENGTH filter size)
        list(JOIN filter ":" filter)
        math(EXPR number "${part} + 1")
        if(size EQUAL 1)
            # A part of one case is named after it.
            add_entry("${filter}" "${filter}")
        else()
            add_entry("${suite}.part${number}" "${filter}")
        endif()
    endforeach()
endforeach()

file(WRITE "${CTEST_FILE}" "${script}")
