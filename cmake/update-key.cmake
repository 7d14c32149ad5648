# The Ed25519 public key update packages must be signed with (LUMO_UPDATE_PUBLIC_KEY, base64 of
# 32 bytes). Unless one is given, a pair is generated once per build directory into
# ${CMAKE_BINARY_DIR}/update-key/ and its public half is the default; tools/run.sh and the
# tests hand that pair to the service, so what it signs is what this build accepts.
set(LUMO_UPDATE_KEY_DIR ${CMAKE_BINARY_DIR}/update-key)

if(NOT DEFINED LUMO_UPDATE_PUBLIC_KEY OR LUMO_UPDATE_PUBLIC_KEY STREQUAL "$CACHE{LUMO_UPDATE_KEY_GENERATED}")
  execute_process(
    COMMAND ${CMAKE_SOURCE_DIR}/tools/make-update-key.sh ${LUMO_UPDATE_KEY_DIR}
    RESULT_VARIABLE key_result
    ERROR_VARIABLE key_error)
  if(NOT key_result EQUAL 0)
    message(FATAL_ERROR "Cannot generate the update-signing key: ${key_error}")
  endif()
  file(READ ${LUMO_UPDATE_KEY_DIR}/update-signing.pub generated_key)
  string(STRIP "${generated_key}" generated_key)
  set(LUMO_UPDATE_KEY_GENERATED "${generated_key}" CACHE INTERNAL "Public half of the pair in update-key/")
  set(LUMO_UPDATE_PUBLIC_KEY "${generated_key}" CACHE STRING
      "Base64 Ed25519 public key that update packages must be signed with" FORCE)
endif()

# Gives a key passed on the command line its type and description.
set(LUMO_UPDATE_PUBLIC_KEY "" CACHE STRING "Base64 Ed25519 public key that update packages must be signed with")

# 32 bytes in base64: 43 characters, the last of which leaves no stray bits, and one "=".
if(NOT LUMO_UPDATE_PUBLIC_KEY MATCHES "^[A-Za-z0-9+/]+[AEIMQUYcgkosw048]=$")
  message(FATAL_ERROR "LUMO_UPDATE_PUBLIC_KEY is not the base64 of a 32-byte Ed25519 public key")
endif()
string(LENGTH "${LUMO_UPDATE_PUBLIC_KEY}" key_length)
if(NOT key_length EQUAL 44)
  message(FATAL_ERROR "LUMO_UPDATE_PUBLIC_KEY is not the base64 of a 32-byte Ed25519 public key")
endif()

# True when this build trusts the generated pair rather than a key given to it (packaging warns).
if(LUMO_UPDATE_PUBLIC_KEY STREQUAL "$CACHE{LUMO_UPDATE_KEY_GENERATED}")
  set(LUMO_UPDATE_KEY_IS_GENERATED ON)
else()
  set(LUMO_UPDATE_KEY_IS_GENERATED OFF)
endif()
