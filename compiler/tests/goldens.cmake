# Compiles the golden package (goldens/golden_msgs) into OUT, the one way both the goldens test
# and scripts/refresh-goldens.sh do it; with COMPARE set, then compares OUT with the
# checked-in goldens/expected and fails with the difference.
#   cmake -DPELORIN_IDL=<compiler> -DGOLDENS=<goldens dir> -DOUT=<dir> [-DCOMPARE=ON] -P goldens.cmake
file(REMOVE_RECURSE ${OUT})
file(GLOB definitions ${GOLDENS}/golden_msgs/msg/*.msg ${GOLDENS}/golden_msgs/srv/*.srv
  ${GOLDENS}/golden_msgs/action/*.action)
list(SORT definitions)
# An action nests action_msgs' and unique_identifier_msgs' types (its goal id, the cancel
# service's messages).
set(interfaces ${GOLDENS}/../../../interfaces)
execute_process(COMMAND ${PELORIN_IDL} --package golden_msgs --out ${OUT}
    --dep builtin_interfaces=${interfaces}/builtin_interfaces
    --dep unique_identifier_msgs=${interfaces}/unique_identifier_msgs
    --dep action_msgs=${interfaces}/action_msgs ${definitions}
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "pelorin_idl failed on the golden package")
endif()
if(COMPARE)
  execute_process(COMMAND diff -ru ${GOLDENS}/expected ${OUT} RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "The generated output differs from compiler/tests/goldens/expected "
      "(shown above). If the change is meant, run scripts/refresh-goldens.sh and commit it.")
  endif()
endif()
