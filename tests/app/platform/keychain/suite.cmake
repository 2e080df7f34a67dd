# These tests talk to a real Secret Service started for them.
set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${dir}/with_session_keyring.sh)
set(suite_test_properties RESOURCE_LOCK session_keyring)
