# A release build refuses the build machine's demo update key and certificate, however they are
# given, and accepts keys of its own. Run with cmake -P, given SOURCE_DIR (shell/), REPO_DIR,
# WORK_DIR, DIST_DIR, OTHER_KEY (a minisign public key file that is not the demo one).
set(demo_key "${REPO_DIR}/.local/update-keys/minisign.pub")
set(demo_cert "${REPO_DIR}/.local/certs/devserver.crt")
if(NOT EXISTS "${demo_key}" OR NOT EXISTS "${demo_cert}")
  message(FATAL_ERROR "no demo key or certificate on this machine: run scripts/dev-cert and "
                      "scripts/update-keys")
endif()
execute_process(COMMAND base64 -w0 "${demo_key}" OUTPUT_VARIABLE demo_key_value
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND base64 -w0 "${OTHER_KEY}" OUTPUT_VARIABLE other_key_value
                COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(other_cert "${WORK_DIR}/other.crt")
execute_process(COMMAND openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes
                        -keyout "${WORK_DIR}/other.key" -out "${other_cert}" -days 1
                        -subj /CN=other
                OUTPUT_QUIET ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)

# configure(<name> <expected: refusal text or "accepted"> <cache arguments>...)
function(configure name expected)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${WORK_DIR}/${name}" -G Ninja
            -DTARNWICK_RELEASE=ON -DTARNWICK_DIST_DIR=${DIST_DIR} ${ARGN}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(REGEX REPLACE "[ \n]+" " " output "${output}")
  if(expected STREQUAL "accepted")
    if(NOT status EQUAL 0)
      message(SEND_ERROR "${name}: refused: ${output}")
    endif()
  elseif(status EQUAL 0 OR NOT output MATCHES "${expected}")
    message(SEND_ERROR "${name}: expected \"${expected}\", got status ${status}: ${output}")
  endif()
endfunction()

configure(no-key "A release build needs the release update key"
          -DTARNWICK_TRUSTED_CERT=${other_cert})
configure(demo-key-given "refuses the demo update key" -DTARNWICK_UPDATE_PUBKEY=${demo_key_value}
          -DTARNWICK_TRUSTED_CERT=${other_cert})
configure(demo-cert "refuses the demo server certificate"
          -DTARNWICK_UPDATE_PUBKEY=${other_key_value} -DTARNWICK_TRUSTED_CERT=${demo_cert})
file(COPY_FILE "${demo_cert}" "${WORK_DIR}/copy.crt")
configure(demo-cert-copied "refuses the demo server certificate"
          -DTARNWICK_UPDATE_PUBKEY=${other_key_value} -DTARNWICK_TRUSTED_CERT=${WORK_DIR}/copy.crt)
configure(own-key-and-certificate accepted -DTARNWICK_UPDATE_PUBKEY=${other_key_value}
          -DTARNWICK_TRUSTED_CERT=${other_cert})
file(REMOVE_RECURSE "${WORK_DIR}")
