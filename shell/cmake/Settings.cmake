# Build settings: fixed when the shell is built, compiled into it, never read at run time.
set(TARNWICK_APP_ID "com.tarnwick.hq" CACHE STRING "Application identifier")
set(TARNWICK_VERSION "1.0.0" CACHE STRING "Reported and compared version")
set(TARNWICK_WEBSITE_ORIGIN "https://localhost:8443" CACHE STRING
    "HTTPS origin of the company website (API under /hq-api, update manifest)")
set(TARNWICK_WORKSPACE_ORIGIN "https://127.0.0.1:8443" CACHE STRING
    "HTTPS origin of the workspace server's own host")
set(TARNWICK_UPDATE_PUBKEY "" CACHE STRING
    "minisign public key, Base64 of the key file (152 characters); empty takes the machine's demo key")
set(TARNWICK_TRUSTED_CERT "" CACHE FILEPATH
    "Optional PEM certificate trusted for the workspace host only")
set(TARNWICK_DEV_URL "" CACHE STRING "Loopback development server loaded instead of the embedded assets")
option(TARNWICK_AUTOMATION "Build that WebKitWebDriver can drive (end-to-end tests only)" OFF)
set(TARNWICK_DIST_DIR "${CMAKE_CURRENT_SOURCE_DIR}/../dist" CACHE PATH "Client build embedded into the shell")

# Demo defaults made per machine by scripts/ (never committed): the update key and the
# certificate of the reference server.
get_filename_component(TARNWICK_REPO_DIR "${CMAKE_CURRENT_SOURCE_DIR}/.." ABSOLUTE)
set(TARNWICK_UPDATE_PUBKEY_VALUE "${TARNWICK_UPDATE_PUBKEY}")
set(_demo_pubkey "${TARNWICK_REPO_DIR}/.local/update-keys/minisign.pub")
if(TARNWICK_UPDATE_PUBKEY_VALUE STREQUAL "" AND EXISTS "${_demo_pubkey}")
  execute_process(COMMAND base64 -w0 "${_demo_pubkey}" OUTPUT_VARIABLE TARNWICK_UPDATE_PUBKEY_VALUE
                  COMMAND_ERROR_IS_FATAL ANY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_demo_pubkey}")
endif()
set(_demo_cert "${TARNWICK_REPO_DIR}/.local/certs/devserver.crt")
if(TARNWICK_TRUSTED_CERT STREQUAL "" AND EXISTS "${_demo_cert}")
  set(TARNWICK_TRUSTED_CERT "${_demo_cert}" CACHE FILEPATH "" FORCE)
endif()
if(TARNWICK_AUTOMATION)
  set(TARNWICK_AUTOMATION_VALUE true)
else()
  set(TARNWICK_AUTOMATION_VALUE false)
endif()
