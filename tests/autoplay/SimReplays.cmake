# The sim's shortest runs, saved as replays, each played back in a program of its own: every one
# must end as recorded (the game exits 0 only then).
file(REMOVE_RECURSE ${DIR})
execute_process(COMMAND ${GAME} sim --content ${CONTENT} --runs 2 --spider all --seed 3 --jobs 4 --save-worst 3 ${DIR}
  RESULT_VARIABLE sim OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT sim EQUAL 0)
  message(FATAL_ERROR "the sim failed (${sim}):\n${out}\n${err}")
endif()
file(GLOB replays ${DIR}/*.wmr)
list(LENGTH replays count)
if(NOT count EQUAL 3)
  message(FATAL_ERROR "expected 3 replays in ${DIR}, found ${count}:\n${out}")
endif()
foreach(replay ${replays})
  execute_process(COMMAND ${GAME} --headless --fast --quiet --content ${CONTENT} --replay ${replay}
    RESULT_VARIABLE played OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT played EQUAL 0)
    message(FATAL_ERROR "${replay} did not end as recorded (${played}):\n${out}\n${err}")
  endif()
endforeach()
