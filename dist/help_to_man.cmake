# Writes the manual page of orvane-record from its own --help text, so that the page lists
# exactly the options the program takes.
#   cmake -DPROGRAM=... -DOUTPUT=... -DVERSION=... -P help_to_man.cmake
# The help text's shape: "Usage:" lines (and the further forms under them), a blank line,
# the description, a blank line, then one "  --option VALUE   text" line per option with
# its continuation lines indented further.
cmake_minimum_required(VERSION 3.25)


execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR help STREQUAL "")
    message(FATAL_ERROR "${PROGRAM} --help failed (${result})")
endif()

# Text as troff reads it: backslashes and minus signs escaped, no control character at the
# start of a line.
function(roff_text out text)
    string(REPLACE "\\" "\\e" text "${text}")
    string(REPLACE "-" "\\-" text "${text}")
    if(text MATCHES "^[.']")
        set(text "\\&${text}")
    endif()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()


set(synopsis "")
set(description "")
set(options "")
set(part usage)
# Line by line without CMake lists: the help's square brackets and semicolons would bend them.
while(NOT help STREQUAL "")
    string(FIND "${help}" "\n" end)
    if(end EQUAL -1)
        set(line "${help}")
        set(help "")
    else()
        string(SUBSTRING "${help}" 0 ${end} line)
        math(EXPR end "${end} + 1")
        string(SUBSTRING "${help}" ${end} -1 help)
    endif()
    if(part STREQUAL "usage")
        if(line STREQUAL "")
            set(part description)
            continue()
        endif()
        string(REGEX REPLACE "^(Usage:)? +" "" line "${line}")
        if(line MATCHES "^orvane-record ")
            string(APPEND synopsis ".br\n")
        endif()
        roff_text(text "${line}")
        string(APPEND synopsis "${text}\n")
    elseif(part STREQUAL "description")
        if(line STREQUAL "")
            set(part options)
            continue()
        endif()
        roff_text(text "${line}")
        string(APPEND description "${text}\n")
    elseif(line MATCHES "^  (--[a-z-]+)( [^ ]+)?  +(.*)$")
        set(value "${CMAKE_MATCH_2}")
        roff_text(name "${CMAKE_MATCH_1}")
        roff_text(text "${CMAKE_MATCH_3}")
        string(STRIP "${value}" value)
        if(value STREQUAL "")
            string(APPEND options ".TP\n\\fB${name}\\fR\n${text}\n")
        else()
            string(APPEND options ".TP\n\\fB${name}\\fR \\fI${value}\\fR\n${text}\n")
        endif()
    elseif(line MATCHES "^ +(.*)$")
        roff_text(text "${CMAKE_MATCH_1}")
        string(APPEND options "${text}\n")
    endif()
endwhile()
if(synopsis STREQUAL "" OR options STREQUAL "")
    message(FATAL_ERROR "${PROGRAM} --help has no usage or no options")
endif()

string(TIMESTAMP year "%Y")
file(WRITE ${OUTPUT} ".TH ORVANE\\-RECORD 1 \"${year}\" \"Orvane Recorder ${VERSION}\" \"User Commands\"
.SH NAME
orvane\\-record \\- record the screen, sound or a camera into MP4 and M4A files
.SH SYNOPSIS
.nf
${synopsis}.fi
.SH DESCRIPTION
${description}.SH OPTIONS
${options}.SH EXIT STATUS
0 when the file was finished, 1 when the recording could not be made (no display, no
encoder, a device that cannot be opened, an output folder that is not writable, a full
disk), 2 for a bad option or an unknown device.
.SH FILES
.TP
\\fI~/.config/Orvane/OrvaneRecorder.conf\\fR
the choices stored by the main window of \\fBorvane\\-recorder\\fR, used unless an option
says otherwise
.TP
\\fI~/.local/state/OrvaneRecorder/OrvaneRecorder.log\\fR
the log, shared with the windowed program
")
