# Delay-loaded system libraries for the Windows build: an import library
# whose DLL is loaded on the first call of one of its functions instead of
# when the program starts. Every DLL imported the usual way is loaded (with
# what it loads in turn) before main, at every start: under Wine the
# security provider library alone starts Kerberos and the name resolver,
# which delays the window's first paint by tens of milliseconds although
# only a TLS download needs it.
#
# launcher_delay_import(OUT_VAR NAMES...): for each system library NAME
# (secur32, ws2_32, ...) a delay-loading import library made at configure
# time from the toolchain's own import library (its functions; data exports
# can't be delay-loaded and stay unresolved, which the link reports), as an
# imported target delay_NAME; OUT_VAR receives the targets' names.
function(launcher_delay_import out_var)
  set(targets)
  set(dir ${CMAKE_BINARY_DIR}/delay-imports)
  file(MAKE_DIRECTORY ${dir})
  foreach(name ${ARGN})
    set(target delay_${name})
    if(NOT TARGET ${target})
      find_library(LAUNCHER_IMPLIB_${name} NAMES lib${name}.a REQUIRED NO_CACHE)
      set(implib ${LAUNCHER_IMPLIB_${name}})
      set(out ${dir}/lib${name}_delay.a)
      if(NOT EXISTS ${out} OR ${implib} IS_NEWER_THAN ${out})
        # The DLL's name as the import library records it.
        execute_process(COMMAND ${CMAKE_DLLTOOL} --identify ${implib}
                        OUTPUT_VARIABLE dll OUTPUT_STRIP_TRAILING_WHITESPACE
                        RESULT_VARIABLE failed)
        # Its functions: the code symbols of the import stubs.
        execute_process(COMMAND ${CMAKE_NM} --defined-only ${implib}
                        OUTPUT_VARIABLE symbols RESULT_VARIABLE failed_nm ERROR_QUIET)
        if(failed OR failed_nm OR NOT dll)
          message(FATAL_ERROR "no delay-loading import library for ${name} (${implib})")
        endif()
        string(REGEX MATCHALL "[0-9a-f]+ T [A-Za-z_][A-Za-z0-9_@]*" functions "${symbols}")
        set(def "LIBRARY ${dll}\nEXPORTS\n")
        set(seen)
        foreach(line ${functions})
          string(REGEX REPLACE "^[0-9a-f]+ T " "" function "${line}")
          if(NOT function IN_LIST seen)
            list(APPEND seen ${function})
            string(APPEND def "${function}\n")
          endif()
        endforeach()
        file(WRITE ${dir}/${name}.def "${def}")
        execute_process(COMMAND ${CMAKE_DLLTOOL} --input-def ${dir}/${name}.def
                                --output-delaylib ${out}
                        RESULT_VARIABLE failed)
        if(failed)
          message(FATAL_ERROR "dlltool could not make ${out}")
        endif()
      endif()
      add_library(${target} STATIC IMPORTED GLOBAL)
      set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${out})
    endif()
    list(APPEND targets ${target})
  endforeach()
  set(${out_var} ${targets} PARENT_SCOPE)
endfunction()
