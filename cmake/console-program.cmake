# zv_bind_on_first_call(<target> <set> <lib>...): the target binds the named system libraries on their first
# call instead of at start-up, so a run that never calls them never loads them (under Wine each library, and
# those it pulls in, costs start-up time and memory). Delay-import libraries of the same names, made from the
# toolchain's own, are found before those for this target only; <set> names the folder that holds them, one
# per list of libraries.
set(ZV_DELAYIMP_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/delayimp.cmake)
function(zv_bind_on_first_call target set)
    if(NOT CMAKE_DLLTOOL OR NOT CMAKE_NM)
        return()
    endif()
    set(delay_dir ${CMAKE_BINARY_DIR}/delayimp-${set})
    if(NOT TARGET zv_delayimp_${set})
        set(delay_libs "")
        set(x86 OFF)
        if(CMAKE_SIZEOF_VOID_P EQUAL 4)
            set(x86 ON)
        endif()
        foreach(lib IN LISTS ARGN)
            find_library(ZV_IMPLIB_${lib} NAMES lib${lib}.a)
            if(NOT ZV_IMPLIB_${lib})
                continue()
            endif()
            add_custom_command(OUTPUT ${delay_dir}/lib${lib}.a
                COMMAND ${CMAKE_COMMAND} -E make_directory ${delay_dir}
                COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DDLLTOOL=${CMAKE_DLLTOOL} -DX86=${x86}
                    -DIMPLIB=${ZV_IMPLIB_${lib}} -DOUT=${delay_dir}/lib${lib}.a -P ${ZV_DELAYIMP_SCRIPT}
                DEPENDS ${ZV_IMPLIB_${lib}} ${ZV_DELAYIMP_SCRIPT} VERBATIM)
            list(APPEND delay_libs ${delay_dir}/lib${lib}.a)
        endforeach()
        add_custom_target(zv_delayimp_${set} DEPENDS ${delay_libs})
        set_property(GLOBAL PROPERTY ZV_DELAYIMP_LIBS_${set} ${delay_libs})
    endif()
    get_property(delay_libs GLOBAL PROPERTY ZV_DELAYIMP_LIBS_${set})
    add_dependencies(${target} zv_delayimp_${set})
    target_link_directories(${target} BEFORE PRIVATE ${delay_dir})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${delay_libs})
endfunction()

# zv_console_program(<target>): a console program starts like one. The framework links the libraries of
# windows, drawing, security, sockets, the shell, COM, common controls and imaging into every program; a
# console program binds them all on first call. GUI programs bind at start-up what they draw with.
function(zv_console_program target)
    zv_bind_on_first_call(${target} console user32 gdi32 advapi32 ws2_32 version comctl32 comdlg32 ole32
        oleaut32 windowscodecs msimg32 shell32 shlwapi wininet)
endfunction()
