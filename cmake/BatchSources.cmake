# Compiling sources in batches: dr_batch_sources(target [SIZE n]) replaces the target's .cpp files by
# batch files that include n (default DR_BATCH_SIZE) of them each, so that the headers and the inline
# code they share are parsed and optimised once per batch instead of once per file. Names at file scope (anonymous
# namespaces, static functions, file-local macros) must therefore be unique within the target.
#
# The batch files include their sources by relative path, and the build folder lies at the same
# place in every clone (build/ of scripts/build), so a second clone's batches read the same text and
# hit the compiler cache like single files do. A file that cannot share a batch sets the source
# property DR_ALONE.
option(DR_BATCH_BUILD "Compile the module's and the tests' sources in batches" ON)
set(DR_BATCH_SIZE 8 CACHE STRING "Sources per batch")

function(dr_batch_sources target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SIZE" "")
  if(NOT DR_BATCH_BUILD)
    return()
  endif()
  set(size ${DR_BATCH_SIZE})
  if(arg_SIZE)
    set(size ${arg_SIZE})
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(batch_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_batches)
  set(members "")
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    if(NOT IS_ABSOLUTE "${source}")
      set(source "${source_dir}/${source}")
    endif()
    get_source_file_property(alone "${source}" DR_ALONE)
    if(NOT alone)
      list(APPEND members "${source}")
    endif()
  endforeach()
  list(SORT members)
  list(LENGTH members count)
  set(index 0)
  set(batch 0)
  set(content "")
  foreach(source IN LISTS members)
    file(RELATIVE_PATH relative "${batch_dir}" "${source}")
    string(APPEND content "#include \"${relative}\"\n")
    math(EXPR index "${index} + 1")
    math(EXPR in_batch "${index} % ${size}")
    if(in_batch EQUAL 0 OR index EQUAL count)
      set(batch_file "${batch_dir}/batch_${batch}.cpp")
      file(CONFIGURE OUTPUT "${batch_file}" CONTENT "${content}")
      target_sources(${target} PRIVATE "${batch_file}")
      set(content "")
      math(EXPR batch "${batch} + 1")
    endif()
  endforeach()
  if(members)
    set_source_files_properties(${members} PROPERTIES HEADER_FILE_ONLY ON)
    # Inside a batch every source is an included file, which GCC takes for a header: it would warn of
    # each type in an anonymous namespace that a coroutine frame or a class keeps.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()
