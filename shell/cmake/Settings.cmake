# Build settings: fixed when the shell is built, compiled into it, never read at run time.
set(TARNWICK_APP_ID "com.tarnwick.hq" CACHE STRING "Application identifier")
set(TARNWICK_VERSION "1.0.0" CACHE STRING "Reported and compared version")
set(TARNWICK_WEBSITE_ORIGIN "https://localhost:8443" CACHE STRING
    "HTTPS origin of the company website (API under /hq-api, update manifest)")
set(TARNWICK_WORKSPACE_ORIGIN "https://127.0.0.1:8443" CACHE STRING
    "HTTPS origin of the workspace server's own host")
set(TARNWICK_UPDATE_PUBKEY "" CACHE STRING
    "minisign public key, Base64 of the key file (152 characters); empty takes the machine's demo key except in a release build")
set(TARNWICK_TRUSTED_CERT "" CACHE FILEPATH
    "Optional PEM certificate trusted for the company hosts only, read when the shell is built; empty takes the demo server's except in a release build")
set(TARNWICK_DEV_URL "" CACHE STRING "Loopback development server loaded instead of the embedded assets")
option(TARNWICK_RELEASE
       "A build for other people's machines: refuses the build machine's demo key and certificate"
       OFF)
option(TARNWICK_AUTOMATION "Build that WebKitWebDriver can drive (end-to-end tests only)" OFF)
set(TARNWICK_DIST_DIR "${CMAKE_CURRENT_SOURCE_DIR}/../dist" CACHE PATH "Client build embedded into the shell")

# Demo defaults made per machine by scripts/ (never committed): the update key and the
# certificate of the reference server. A release build takes neither.
get_filename_component(TARNWICK_REPO_DIR "${CMAKE_CURRENT_SOURCE_DIR}/.." ABSOLUTE)
set(_demo_pubkey "${TARNWICK_REPO_DIR}/.local/update-keys/minisign.pub")
set(_demo_cert "${TARNWICK_REPO_DIR}/.local/certs/devserver.crt")
set(_demo_pubkey_value "")
if(EXISTS "${_demo_pubkey}")
  execute_process(COMMAND base64 -w0 "${_demo_pubkey}" OUTPUT_VARIABLE _demo_pubkey_value
                  COMMAND_ERROR_IS_FATAL ANY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_demo_pubkey}")
endif()
set(TARNWICK_UPDATE_PUBKEY_VALUE "${TARNWICK_UPDATE_PUBKEY}")
set(_trusted_cert_file "${TARNWICK_TRUSTED_CERT}")
if(TARNWICK_RELEASE)
  if(TARNWICK_UPDATE_PUBKEY_VALUE STREQUAL "")
    message(FATAL_ERROR "A release build needs the release update key (TARNWICK_UPDATE_PUBKEY)")
  endif()
else()
  if(TARNWICK_UPDATE_PUBKEY_VALUE STREQUAL "")
    set(TARNWICK_UPDATE_PUBKEY_VALUE "${_demo_pubkey_value}")
  endif()
  if(_trusted_cert_file STREQUAL "" AND EXISTS "${_demo_cert}")
    set(_trusted_cert_file "${_demo_cert}")
  endif()
endif()

# The certificate goes into the program itself: a path would be read on the user's machine, where
# it names nothing or whatever someone put there.
set(TARNWICK_TRUSTED_CERT_PEM "")
if(NOT _trusted_cert_file STREQUAL "")
  if(NOT EXISTS "${_trusted_cert_file}")
    message(FATAL_ERROR "TARNWICK_TRUSTED_CERT names no file: ${_trusted_cert_file}")
  endif()
  file(READ "${_trusted_cert_file}" TARNWICK_TRUSTED_CERT_PEM)
  if(NOT TARNWICK_TRUSTED_CERT_PEM MATCHES "-----BEGIN CERTIFICATE-----")
    message(FATAL_ERROR "TARNWICK_TRUSTED_CERT is not a PEM certificate: ${_trusted_cert_file}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_trusted_cert_file}")
endif()

# A demo key or certificate is the one scripts/ made on this machine, however it was given.
set(TARNWICK_DEMO_UPDATE_KEY OFF)
if(NOT _demo_pubkey_value STREQUAL "" AND TARNWICK_UPDATE_PUBKEY_VALUE STREQUAL _demo_pubkey_value)
  set(TARNWICK_DEMO_UPDATE_KEY ON)
endif()
set(TARNWICK_DEMO_CERT OFF)
if(EXISTS "${_demo_cert}" AND NOT TARNWICK_TRUSTED_CERT_PEM STREQUAL "")
  file(READ "${_demo_cert}" _demo_cert_pem)
  if(TARNWICK_TRUSTED_CERT_PEM STREQUAL _demo_cert_pem)
    set(TARNWICK_DEMO_CERT ON)
  endif()
endif()
if(TARNWICK_RELEASE AND TARNWICK_DEMO_UPDATE_KEY)
  message(FATAL_ERROR "A release build refuses the demo update key of this machine "
                      "(${_demo_pubkey}); give the release key in TARNWICK_UPDATE_PUBKEY")
endif()
if(TARNWICK_RELEASE AND TARNWICK_DEMO_CERT)
  message(FATAL_ERROR "A release build refuses the demo server certificate of this machine "
                      "(${_demo_cert}); give the company's certificate in TARNWICK_TRUSTED_CERT "
                      "or none")
endif()
foreach(_flag TARNWICK_DEMO_UPDATE_KEY TARNWICK_DEMO_CERT)
  if(${_flag})
    set(${_flag}_VALUE true)
  else()
    set(${_flag}_VALUE false)
  endif()
endforeach()
if(TARNWICK_AUTOMATION)
  set(TARNWICK_AUTOMATION_VALUE true)
else()
  set(TARNWICK_AUTOMATION_VALUE false)
endif()
