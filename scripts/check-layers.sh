#!/bin/bash
# Checks that the program's libraries depend one way: a file includes headers of its own
# folder and of the folders before it in LAYERS, never of one after it; and that the windows
# (ui/) reach the engine and the stores only through model/'s interfaces. Prints each include
# that breaks a rule and exits 1 when there is any. Usage: scripts/check-layers.sh
set -euo pipefail
cd "$(dirname "$0")/.."

LAYERS=(zolt history bridge settings desktop model ui app)

declare -A rank_of_folder home_of_header
for i in "${!LAYERS[@]}"; do rank_of_folder[${LAYERS[$i]}]=$i; done

# Where each header lives. zolt's public headers are included as "zolt/name.h".
for folder in "${LAYERS[@]}"; do
  while IFS= read -r header; do
    if [ "$folder" = zolt ]; then
      name=${header#zolt/include/}
      [ "$name" = "$header" ] && name=$(basename "$header")
    else
      name=$(basename "$header")
    fi
    home_of_header[$name]=$folder
  done < <(find "$folder" -name '*.h')
done

# Headers ui/ may not include although they lie below it: the engine (the bridge's ZoltClient
# and its thread, zolt's Client, its sockets and transports) and every header of history/.
# ui/ may still include plain value types and what only carries them (zolt's Status,
# Diagnostics and decoded datagram fields, the bridge's ZoltEvent and its batch counts, the
# text conversion): wrapping them in model/ would only copy them.
UI_FORBIDDEN_FOLDERS=(history)
UI_FORBIDDEN_HEADERS=(zoltclient.h zoltclientthread.h zolt/client.h zolt/socket.h zolt/sockudp.h
  zolt/transport.h zolt/transportdecorator.h zolt/udptransport.h)

status=0
for folder in "${LAYERS[@]}"; do
  rank=${rank_of_folder[$folder]}
  while IFS= read -r file; do
    while IFS= read -r name; do
      home=${home_of_header[$name]:-}
      [ -z "$home" ] && continue
      if [ "${rank_of_folder[$home]}" -gt "$rank" ]; then
        echo "$file includes $name from $home/, a folder above $folder/" >&2
        status=1
      fi
      if [ "$folder" = ui ]; then
        for forbidden in "${UI_FORBIDDEN_FOLDERS[@]}"; do
          if [ "$home" = "$forbidden" ]; then
            echo "$file includes $name from $home/: windows reach it only through model/" >&2
            status=1
          fi
        done
        for forbidden in "${UI_FORBIDDEN_HEADERS[@]}"; do
          if [ "$name" = "$forbidden" ]; then
            echo "$file includes $name, the engine: windows reach it only through model/" >&2
            status=1
          fi
        done
      fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
  done < <(find "$folder" -name '*.h' -o -name '*.cpp')
done
[ $status -eq 0 ] && echo "libraries depend one way: ${LAYERS[*]}; ui/ reaches the engine and history only through model/"
exit $status
